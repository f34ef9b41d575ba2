/*
 * Holds error and log texts as UTF-16 constants, so a wording is changed in one place for all its
 * users. Some are whole messages; others are openings or halves that the caller completes, and
 * their spaces at either end are part of the text.
 */
#pragma once

// Texts the entities, worlds and octrees raise, each kept once here.

namespace Orvex::EntitiesMessages
{
	// Entity::SetOctreeCategory raises this for a category below 0 or not below VIEWRANGES.
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
	inline constexpr char16_t ShouldNotHappen[] = u"This should not be happening.";
	inline constexpr char16_t OctreePlacement[] = u"WAT";
	inline constexpr char16_t ParentToItself[] = u"Cannot parent an entity to itself.";
	inline constexpr char16_t ParentAcrossWorlds[] = u"Entities must be in same world.";
	inline constexpr char16_t ParentToSubhierarchy[] = u"Cannot parent an entity to its own subhierarchy.";
	inline constexpr char16_t RenderableCount[] = u"Renderable entity count error.";
	inline constexpr char16_t HierarchyTooDeep[] = u"Entity hierarchy is too deep.";
	inline constexpr char16_t InvalidParameter[] = u"Invalid parameter.";
	// The limits differ at the edge: zero is allowed for threads and iterations, but not for
	// substeps or frequency.
	inline constexpr char16_t UpdateThreads[] = u"Threads must be zero or greater.";
	inline constexpr char16_t UpdateIterations[] = u"Iterations must be zero or greater.";
	inline constexpr char16_t UpdateSubsteps[] = u"Substeps must be one or greater.";
	inline constexpr char16_t UpdateFrequency[] = u"Frequency must be greater than zero.";
	// The trailing space parts the text from what is appended. One side of the + has to be a
	// WString or another string, since two bare arrays cannot be added.
	inline constexpr char16_t FailedToRunScript[] = u"Error: Failed to run script ";
	inline constexpr char16_t AttachFunctionMissing[] = u"Error: Script attachment function not found.";
	inline constexpr char16_t UnknownLuaError[] = u"Unknown Lua error.";
	// Raised by Actor::AddComponent before anything is changed.
	inline constexpr char16_t ComponentIsNull[] = u"Component is NULL";
	// Raised by GetActor for a null entity and by Actor::Instantiate for an actor that has none.
	inline constexpr char16_t EntityIsNull[] = u"Entity must not be NULL";
	inline constexpr char16_t LoadingScene[] = u"Loading scene ";
	inline constexpr char16_t FailedToLoadScene[] = u"Error: Failed to load scene ";
	inline constexpr char16_t SavingScene[] = u"Saving scene ";
	// Complete as it stands, unlike the loading text above, which ends in a space for a name.
	inline constexpr char16_t FailedToSaveScene[] = u"Error: Failed to save scene.";
	// glTF export: the source and the destination follow, each in double quotes, with " to " between.
	inline constexpr char16_t GLTFFailedToCopyFile[] = u"Error: Failed to copy file ";
	inline constexpr char16_t GLTFCompressionUnsupported[] = u"Error: glTF export cannot compress meshes.";
	// Legacy scene files and prefabs.
	inline constexpr char16_t SceneIdentifierNotFound[] = u"Error: Scene file identifier not found.";
	// The version goes between this and the next text: with 7 it reads "Error: Scene file version
	// 7 not supported."
	inline constexpr char16_t SceneVersionBefore[] = u"Error: Scene file version ";
	inline constexpr char16_t SceneVersionAfter[] =
		u" not supported.  Update this project in the project manager to get the latest executable, or recompile your game.";
	inline constexpr char16_t StringIndexOutOfRange[] = u"String index out of range.";
	inline constexpr char16_t LoadingPrefab[] = u"Loading prefab ";
	inline constexpr char16_t FailedToLoadPrefab[] = u"Error: Failed to load prefab ";
	inline constexpr char16_t PrefabWithoutRoot[] = u"Error: Prefab does not contain root entity";
	inline constexpr char16_t PrefabContainsItself[] = u"Error: Prefab contains itself: ";
	inline constexpr char16_t DeletingPrefab[] = u"Deleting prefab ";
}
