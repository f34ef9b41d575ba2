/*
 * Publishes the engine's named numbers to Lua as global variables, one group at a time. The tables
 * at the top pair a script name with its value, taken from the engine's own constants or written
 * out as a number. BindConstants picks the table for the requested group and
 * ConstantsBindingSetAll walks it, handing each pair to ConstantsBindingSet, which does the actual
 * write. Keys are the exception: letters and numbered runs are generated in loops before their
 * table is applied. Globals are ordinary Lua variables, so binding a group again simply writes the
 * same values over whatever is there.
 */
#include <lua.hpp>

#include <cstdio>
#include <stdexcept>

#include "../../Assets/Material.h"
#include "../../Assets/Sound.h"
#include "../../Files/LoadFlags.h"
#include "../../Files/SaveFlags.h"
#include "../../GUI/Button.h"
#include "../../GUI/Label.h"
#include "../../GUI/Panel.h"
#include "../../GUI/ProgressBar.h"
#include "../../GUI/Slider.h"
#include "../../GUI/Tabber.h"
#include "../../GUI/TextArea.h"
#include "../../GUI/TextField.h"
#include "../../Pixmap/TextureFormat.h"
#include "../../SceneObjects/Camera.h"
#include "../../Window/EventId.h"
#include "../../Window/KeyCodes.h"
#include "../../Window/TextAlignment.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		// One script name and its value. The tables are constexpr, so an entry whose value is not
		// a compile-time constant or does not fit in int32_t is refused by the compiler. The name
		// must end in a zero, because it goes to lua_setglobal as it is.
		struct ConstantsBindingEntry
		{
			const char* name;
			int32_t value;
		};

		// Load flags scripts may pass that no loader here gives a meaning to yet; the numbers are fixed.
		constexpr int32_t ConstantsBindingLoadSkipScripts = 32;
		// 4096 is 1 << 12, 32768 is 1 << 15 and the 32 above is 1 << 5: a single bit each, so they
		// can be joined with a bitwise or. 32 | 4096, for example, gives 4128 with both bits still
		// readable.
		constexpr int32_t ConstantsBindingLoadSkipTextures = 4096;
		constexpr int32_t ConstantsBindingLoadNoOverride = 32768;

		// The entity's physics modes and collision types, which the entity keeps as plain numbers.
		constexpr ConstantsBindingEntry ConstantsBindingPhysicsModes[] = {
			{"PHYSICS_DISABLED", 0}, {"PHYSICS_RIGIDBODY", 1}, {"PHYSICS_PLAYER", 2}, {"PHYSICS_SOFTBODY", 3}, {"PHYSICS_KINEMATICBODY", 4}};
		constexpr ConstantsBindingEntry ConstantsBindingCollisionTypes[] = {{"COLLISION_PROP", 1}, {"COLLISION_SCENE", 2}, {"COLLISION_PLAYER", 3}};

		// TEXTURE_RGBA and TEXTURE_BGRA also stand in ConstantsBindingTextureKinds with the same
		// engine constants, so binding both groups in either order leaves the same globals. Keep
		// such a shared name at one value in both tables, or the group bound last wins.
		constexpr ConstantsBindingEntry ConstantsBindingTextureFormats[] = {
			{"TEXTURE_RGB", TEXTURE_RGB}, {"TEXTURE_RGB8", TEXTURE_RGB8}, {"TEXTURE_RGBA", TEXTURE_RGBA}, {"TEXTURE_RGBA8", TEXTURE_RGBA8},
			{"TEXTURE_BGR", TEXTURE_BGR}, {"TEXTURE_BGR8", TEXTURE_BGR8}, {"TEXTURE_BGRA", TEXTURE_BGRA}, {"TEXTURE_BGRA8", TEXTURE_BGRA8},
			{"TEXTURE_R16", TEXTURE_R16}, {"TEXTURE_RGBA16", TEXTURE_RGBA16}, {"TEXTURE_BC1", TEXTURE_BC1}, {"TEXTURE_DXT1", TEXTURE_DXT1},
			{"TEXTURE_BC3", TEXTURE_BC3}, {"TEXTURE_DXT5", TEXTURE_DXT5}, {"TEXTURE_BC5", TEXTURE_BC5}, {"TEXTURE_BC7", TEXTURE_BC7}};

		constexpr ConstantsBindingEntry ConstantsBindingLoadFlags[] = {{"LOAD_DEFAULT", LOAD_DEFAULT}, {"LOAD_UNMANAGED", LOAD_UNMANAGED},
			{"LOAD_QUIET", LOAD_QUIET}, {"LOAD_SKIP_SCRIPTS", ConstantsBindingLoadSkipScripts}, {"LOAD_SKIP_START_CALL", LOAD_SKIP_START_CALL},
			{"LOAD_SKIP_TEXTURES", ConstantsBindingLoadSkipTextures}, {"LOAD_DUMP_INFO", LOAD_DUMP_INFO},
			{"LOAD_NO_OVERRIDE", ConstantsBindingLoadNoOverride}};

		constexpr ConstantsBindingEntry ConstantsBindingSaveFlags[] = {{"SAVE_DEFAULT", SAVE_DEFAULT}, {"SAVE_QUIET", SAVE_QUIET},
			{"SAVE_BUILD_MIPMAPS", SAVE_BUILD_MIPMAPS}, {"SAVE_ASCII", SAVE_ASCII}, {"SAVE_SKIP_MESHES", SAVE_SKIP_MESHES}};

		// Vulkan's own numbers, without Vulkan's header.
		constexpr ConstantsBindingEntry ConstantsBindingVulkanFormats[] = {{"VK_FORMAT_R8G8_UNORM", 16}, {"VK_FORMAT_R8G8B8_UNORM", 23},
			{"VK_FORMAT_B8G8R8_UNORM", 30}, {"VK_FORMAT_R8G8B8A8_UNORM", 37}, {"VK_FORMAT_R8G8B8A8_UINT", 41}, {"VK_FORMAT_B8G8R8A8_UNORM", 44},
			{"VK_FORMAT_R16_UNORM", 70}, {"VK_FORMAT_R16_SNORM", 71}, {"VK_FORMAT_BC3_UNORM_BLOCK", 137}, {"VK_FORMAT_BC5_UNORM_BLOCK", 141}};

		// Only the ids scripts are meant to see; the engine's own ids above 23 have no name.
		constexpr ConstantsBindingEntry ConstantsBindingEventIds[] = {{"EVENT_WINDOWCLOSE", EVENT_WINDOWCLOSE},
			{"EVENT_WINDOWPAINT", EVENT_WINDOWPAINT}, {"EVENT_WINDOWSIZE", EVENT_WINDOWSIZE}, {"EVENT_QUIT", EVENT_QUIT},
			{"EVENT_MOUSEMOVE", EVENT_MOUSEMOVE}, {"EVENT_MOUSEUP", EVENT_MOUSEUP}, {"EVENT_MOUSEDOWN", EVENT_MOUSEDOWN},
			{"EVENT_KEYUP", EVENT_KEYUP}, {"EVENT_KEYDOWN", EVENT_KEYDOWN}, {"EVENT_WINDOWMOVE", EVENT_WINDOWMOVE},
			{"EVENT_MOUSEWHEEL", EVENT_MOUSEWHEEL}, {"EVENT_KEYCHAR", EVENT_KEYCHAR}, {"EVENT_TIMERTICK", EVENT_TIMERTICK},
			{"EVENT_DOUBLECLICK", EVENT_DOUBLECLICK}, {"EVENT_TRIPLECLICK", EVENT_TRIPLECLICK}, {"EVENT_MOUSELEAVE", EVENT_MOUSELEAVE},
			{"EVENT_MOUSEENTER", EVENT_MOUSEENTER}, {"EVENT_WIDGETDESELECT", EVENT_WIDGETDESELECT}, {"EVENT_WIDGETOPEN", EVENT_WIDGETOPEN},
			{"EVENT_WIDGETCLOSE", EVENT_WIDGETCLOSE}, {"EVENT_WIDGETACTION", EVENT_WIDGETACTION}, {"EVENT_WIDGETSELECT", EVENT_WIDGETSELECT},
			{"EVENT_WIDGETMENU", EVENT_WIDGETMENU}};

		constexpr ConstantsBindingEntry ConstantsBindingProjectionModes[] = {
			{"PROJECTION_ORTHOGRAPHIC", PROJECTION_ORTHOGRAPHIC}, {"PROJECTION_PERSPECTIVE", PROJECTION_PERSPECTIVE}};

		constexpr ConstantsBindingEntry ConstantsBindingTextAlignments[] = {{"TEXT_LEFT", TEXT_LEFT}, {"TEXT_CENTER", TEXT_CENTER},
			{"TEXT_RIGHT", TEXT_RIGHT}, {"TEXT_TOP", TEXT_TOP}, {"TEXT_MIDDLE", TEXT_MIDDLE}, {"TEXT_BOTTOM", TEXT_BOTTOM}};

		// Material slots count from 1 in scripts, as the material's GetTexture and SetTexture do.
		constexpr ConstantsBindingEntry ConstantsBindingTextureKinds[] = {{"TEXTURE_2D", TEXTURE_2D}, {"TEXTURE_3D", TEXTURE_3D},
			{"TEXTURE_CUBE", TEXTURE_CUBE}, {"TEXTURE_RGBA", TEXTURE_RGBA}, {"TEXTURE_BGRA", TEXTURE_BGRA}, {"TEXTURE_DEPTH", TEXTURE_DEPTH},
			{"TEXTURE_DIFFUSE", MATERIAL_BASE + 1}, {"TEXTURE_NORMAL", MATERIAL_NORMAL + 1},
			{"TEXTURE_METALLIC_ROUGHNESS", MATERIAL_METALLIC_ROUGHNESS + 1}, {"TEXTURE_DISPLACEMENT", MATERIAL_DISPLACEMENT + 1},
			{"TEXTURE_EMISSION", MATERIAL_EMISSION + 1}};

		// List boxes, menus and tree views take their styles as plain numbers.
		constexpr ConstantsBindingEntry ConstantsBindingWidgetStyles[] = {{"BUTTON_DEFAULT", BUTTON_DEFAULT},
			{"BUTTON_TOGGLE", BUTTON_TOGGLE}, {"BUTTON_RADIO", BUTTON_RADIO}, {"BUTTON_CHECKBOX", BUTTON_CHECKBOX}, {"BUTTON_OK", BUTTON_OK},
			{"BUTTON_CANCEL", BUTTON_CANCEL}, {"BUTTON_TOOLBAR", BUTTON_TOOLBAR}, {"LABEL_DEFAULT", LABEL_DEFAULT}, {"LABEL_LEFT", LABEL_LEFT},
			{"LABEL_TOP", LABEL_TOP}, {"LABEL_CENTER", LABEL_CENTER}, {"LABEL_RIGHT", LABEL_RIGHT}, {"LABEL_MIDDLE", LABEL_MIDDLE},
			{"LABEL_BOTTOM", LABEL_BOTTOM}, {"LABEL_BORDER", LABEL_BORDER}, {"LISTBOX_DEFAULT", 0}, {"LISTBOX_MULTISELECT", 1},
			{"MENU_DEFAULT", 0}, {"PANEL_DEFAULT", PANEL_DEFAULT}, {"PANEL_BORDER", PANEL_BORDER}, {"PANEL_GROUP", PANEL_GROUP},
			{"PROGRESSBAR_DEFAULT", PROGRESSBAR_DEFAULT}, {"SLIDER_DEFAULT", SLIDER_DEFAULT}, {"SLIDER_HORIZONTAL", SLIDER_HORIZONTAL},
			{"SLIDER_TRACKBAR", SLIDER_TRACKBAR}, {"SLIDER_SCROLLBAR", SLIDER_SCROLLBAR}, {"SLIDER_STEPPER", SLIDER_STEPPER},
			{"SLIDER_VERTICAL", SLIDER_VERTICAL}, {"TABBER_DEFAULT", TABBER_DEFAULT}, {"TEXTAREA_DEFAULT", TEXTAREA_DEFAULT},
			{"TEXTAREA_WORDWRAP", TEXTAREA_WORDWRAP}, {"TEXTFIELD_DEFAULT", TEXTFIELD_DEFAULT}, {"TEXTFIELD_READONLY", TEXTFIELD_READONLY},
			{"TEXTFIELD_PASSWORD", TEXTFIELD_PASSWORD}, {"TREEVIEW_DEFAULT", 0}, {"TREEVIEW_MULTISELECT", 1}, {"TREEVIEW_DRAGANDDROP", 2},
			{"TREEVIEW_SORT", 4}, {"TREEVIEW_DRAGINSERT", 8}};

		constexpr ConstantsBindingEntry ConstantsBindingSoundFormats[] = {{"SOUND_MONO8", SOUND_MONO8}, {"SOUND_STEREO8", SOUND_STEREO8},
			{"SOUND_MONO16", SOUND_MONO16}, {"SOUND_STEREO16", SOUND_STEREO16}, {"SOUND_MONO32", SOUND_MONO32},
			{"SOUND_STEREO32", SOUND_STEREO32}};

		constexpr ConstantsBindingEntry ConstantsBindingMouseButtons[] = {
			{"MOUSE_LEFT", MOUSE_LEFT}, {"MOUSE_RIGHT", MOUSE_RIGHT}, {"MOUSE_MIDDLE", MOUSE_MIDDLE}};

		// The keys without a numbered run. Escape and space come twice, as scripts have always seen them set.
		constexpr ConstantsBindingEntry ConstantsBindingKeys[] = {{"KEY_NUMPADMULTIPLY", KEY_NUMPADMULTIPLY},
			{"KEY_NUMPADADDITION", KEY_NUMPADADDITION}, {"KEY_NUMPADSUBTRACT", KEY_NUMPADSUBTRACT}, {"KEY_NUMPADPERIOD", KEY_NUMPADPERIOD},
			{"KEY_NUMPADDIVIDE", KEY_NUMPADDIVIDE}, {"KEY_LBUTTON", KEY_LBUTTON}, {"KEY_RBUTTON", KEY_RBUTTON}, {"KEY_MBUTTON", KEY_MBUTTON},
			{"KEY_ESCAPE", KEY_ESCAPE}, {"KEY_SPACE", KEY_SPACE}, {"KEY_BACKSPACE", KEY_BACKSPACE}, {"KEY_TAB", KEY_TAB},
			{"KEY_ENTER", KEY_ENTER}, {"KEY_SHIFT", KEY_SHIFT}, {"KEY_CONTROL", KEY_CONTROL}, {"KEY_ALT", KEY_ALT},
			{"KEY_CAPSLOCK", KEY_CAPSLOCK}, {"KEY_ESCAPE", KEY_ESCAPE}, {"KEY_SPACE", KEY_SPACE}, {"KEY_PAGEUP", KEY_PAGEUP},
			{"KEY_PAGEDOWN", KEY_PAGEDOWN}, {"KEY_END", KEY_END}, {"KEY_HOME", KEY_HOME}, {"KEY_LEFT", KEY_LEFT}, {"KEY_UP", KEY_UP},
			{"KEY_RIGHT", KEY_RIGHT}, {"KEY_DOWN", KEY_DOWN}, {"KEY_INSERT", KEY_INSERT}, {"KEY_DELETE", KEY_DELETE},
			{"KEY_NUMLOCK", KEY_NUMLOCK}, {"KEY_SEMICOLON", KEY_SEMICOLON}, {"KEY_EQUALS", KEY_EQUALS}, {"KEY_COMMA", KEY_COMMA},
			{"KEY_SUBTRACT", KEY_SUBTRACT}, {"KEY_PERIOD", KEY_PERIOD}, {"KEY_SLASH", KEY_SLASH}, {"KEY_TILDE", KEY_TILDE},
			{"KEY_OPENBRACKET", KEY_OPENBRACKET}, {"KEY_BACKSLASH", KEY_BACKSLASH}, {"KEY_CLOSEBRACKET", KEY_CLOSEBRACKET},
			{"KEY_QUOTES", KEY_QUOTES}};

		// Writes one global. lua_pushinteger adds a stack slot and lua_setglobal takes it off
		// again, so the stack is level after the call and a long table needs no more than one slot
		// at a time. Lua keeps its own copy of the name, so callers may pass a buffer that they
		// reuse or that is about to go out of scope.
		void ConstantsBindingSet(lua_State* L, const char* name, int32_t value)
		{
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}

		// N is deduced from the array passed by reference, so a table can grow or shrink without a
		// separate count; a plain pointer would lose the length. Entries are written in table
		// order, and when a name occurs twice the later value stays.
		template <std::size_t N>
		void ConstantsBindingSetAll(lua_State* L, const ConstantsBindingEntry (&entries)[N])
		{
			for (const auto& entry : entries) ConstantsBindingSet(L, entry.name, entry.value);
		}

		// A numbered run: prefix followed by each number from first to last, valued from value upwards.
		void ConstantsBindingSetRun(lua_State* L, const char* format, int32_t first, int32_t last, int32_t value)
		{
			// The longest names built here are KEY_NUMPAD0 to KEY_NUMPAD9, 11 characters and the
			// closing zero, so 24 leaves room. snprintf would cut a longer name to fit, and the
			// global would then appear under the cut name.
			char name[24];
			// Both ends are included, and nothing is set when last is below first.
			for (int32_t n = first; n <= last; ++n)
			{
				// The format must hold exactly one %d, since n is the one argument passed for it.
				std::snprintf(name, sizeof(name), format, n);
				// Subtracting first makes the run start at value itself, whatever number the names
				// start at. With first 1 and value KEY_F1, n = 1 gives KEY_F1 and n = 12 gives
				// KEY_F1 + 11.
				ConstantsBindingSet(L, name, value + n - first);
			}
		}
	}

	// Sets the globals of one group and touches no other. The switch has no default, so a
	// ConstantGroup without a case reaches the throw at the end, as does a number cast to the enum
	// that matches none. A new group needs a table and a case here.
	void BindConstants(lua_State* L, ConstantGroup group)
	{
		switch (group)
		{
		case ConstantGroup::TextureFormats: return ConstantsBindingSetAll(L, ConstantsBindingTextureFormats);
		case ConstantGroup::LoadFlags: return ConstantsBindingSetAll(L, ConstantsBindingLoadFlags);
		case ConstantGroup::SaveFlags: return ConstantsBindingSetAll(L, ConstantsBindingSaveFlags);
		case ConstantGroup::VulkanFormats: return ConstantsBindingSetAll(L, ConstantsBindingVulkanFormats);
		case ConstantGroup::EventIds: return ConstantsBindingSetAll(L, ConstantsBindingEventIds);
		case ConstantGroup::PhysicsModes: return ConstantsBindingSetAll(L, ConstantsBindingPhysicsModes);
		case ConstantGroup::CollisionTypes: return ConstantsBindingSetAll(L, ConstantsBindingCollisionTypes);
		case ConstantGroup::ProjectionModes: return ConstantsBindingSetAll(L, ConstantsBindingProjectionModes);
		case ConstantGroup::TextAlignments: return ConstantsBindingSetAll(L, ConstantsBindingTextAlignments);
		case ConstantGroup::TextureKindsAndSlots: return ConstantsBindingSetAll(L, ConstantsBindingTextureKinds);
		case ConstantGroup::WidgetStyles: return ConstantsBindingSetAll(L, ConstantsBindingWidgetStyles);
		case ConstantGroup::SoundFormats: return ConstantsBindingSetAll(L, ConstantsBindingSoundFormats);
		case ConstantGroup::MouseButtons: return ConstantsBindingSetAll(L, ConstantsBindingMouseButtons);
		case ConstantGroup::Keys:
			// Letters and digits are their ASCII codes; the rest are the key codes key events carry.
			for (char letter = 'A'; letter <= 'Z'; ++letter)
			{
				// A character array filled from a list gets no closing zero of its own, so it is
				// written out. For the letter C the array reads KEY_C.
				const char name[] = {'K', 'E', 'Y', '_', letter, '\0'};
				// Counts up from KEY_A, so C becomes KEY_A + 2; this needs letter codes that
				// follow one another without gaps.
				ConstantsBindingSet(L, name, KEY_A + (letter - 'A'));
			}
			// The runs rely on consecutive key codes: KEY_D7 is set to KEY_D0 + 7, and a gap in
			// the engine's codes would give the names after it wrong numbers.
			ConstantsBindingSetRun(L, "KEY_D%d", 0, 9, KEY_D0);
			ConstantsBindingSetRun(L, "KEY_F%d", 1, 12, KEY_F1);
			ConstantsBindingSetRun(L, "KEY_NUMPAD%d", 0, 9, KEY_NUMPAD0);
			return ConstantsBindingSetAll(L, ConstantsBindingKeys);
		}
		throw std::logic_error("unknown constant group");
	}
}
