#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../Core/Object.h"
#include "../Math/iVec2.h"
#include "../Math/iVec3.h"
#include "../Math/iVec4.h"

namespace Orvex
{
	// One monitor of the desktop. GetDisplays keeps one object per monitor for as long as the
	// monitor stays connected; a window keeps the display it was made on even when it is gone.
	class Display : public Object
	{
	public:
		uint32_t dpi = 96;
		iVec2 size;
		iVec2 position;
		float scale = 1;
		// The monitor's identity on the desktop; 0 for none.
		uint64_t monitor = 0;
		std::string name;
		bool primary = false;
		iVec4 workarea;
		// Fullscreen modes: (width, height, refresh rate), landscape, 32 bits, ascending.
		std::vector<iVec3> graphicsmodes;

		Display();
		~Display() override;

		void debug(lua_State* L) const override;
		// "Display" and "GetDisplays".
		static void BindClass(lua_State* L);

		iVec2 GetPosition();
		iVec2 GetSize();
		// dots per inch / 96, asked of the desktop; 1 when the monitor cannot be asked.
		float GetScale();
		// (x, y, width, height) of the desktop without panels and docks.
		iVec4 GetWorkArea();
		uint64_t GetHandle() const;

		bool operator==(const Display& other) const { return monitor == other.monitor; }
		bool operator!=(const Display& other) const { return monitor != other.monitor; }

		// Reads the modes the display device offers.
		void RefreshGraphicsModes();
	};

	// Every monitor, the primary one first, then the others in the desktop's order.
	std::vector<std::shared_ptr<Display>> GetDisplays();
	// The first display of the last GetDisplays whose rectangle holds the point (right and bottom
	// edges excluded), or null.
	std::shared_ptr<Display> GetDisplayAtPoint(int32_t x, int32_t y);
}
