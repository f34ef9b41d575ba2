/*
 * Polls evdev game pads and translates them into the engine's pad layout. Each state request first
 * gives the rate-limited scan a chance to open new pads, then asks the kernel for the pad's
 * current keys and axes, so no event stream has to be read. The device list is shared by polling,
 * scanning and rumble, and a pad's index is its position in that list. Rumble does not scan, so a
 * pad must have been found by a state request before it can vibrate.
 */
#include "GamePadSource.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Orvex::Platform
{
	GamePadSource::~GamePadSource() = default;

	namespace
	{
		constexpr int32_t PADCOUNT = 4;
		// Devices come and go; looking for new ones on every poll would walk /dev/input at the
		// game's frame rate.
		constexpr auto RESCANPERIOD = std::chrono::seconds(1);

		// The kernel packs flags into unsigned longs, lowest bit first. With 64-bit longs, code
		// 304 is bit 48 of word 4. A code past the end of the array counts as not set.
		bool TestBit(const std::vector<unsigned long>& bits, unsigned bit)
		{
			const std::size_t word = bit / (sizeof(unsigned long) * CHAR_BIT);
			return word < bits.size() && (bits[word] >> (bit % (sizeof(unsigned long) * CHAR_BIT)) & 1ul) != 0;
		}

		// Asks which codes of one event type the device supports; type 0 asks for the event types
		// themselves. A failed request gives all zeros, so the device then seems to support
		// nothing.
		std::vector<unsigned long> Bits(int fd, unsigned type, unsigned count)
		{
			std::vector<unsigned long> bits(count / (sizeof(unsigned long) * CHAR_BIT) + 1, 0);
			const int request = type == 0 ? int(EVIOCGBIT(0, bits.size() * sizeof(unsigned long))) : int(EVIOCGBIT(type, bits.size() * sizeof(unsigned long)));
			if (ioctl(fd, request, bits.data()) < 0) std::fill(bits.begin(), bits.end(), 0);
			return bits;
		}

		// A plain record whose copies share one descriptor. It has no destructor that closes it,
		// so the source that holds the list must do so through Close.
		struct Device
		{
			std::string path;
			int fd = -1;
			bool writable = false;
			// The kernel's id for the uploaded rumble effect; -1 until the first upload succeeds.
			int16_t effect = -1;
		};

		class LinuxGamePadSource : public GamePadSource
		{
		public:
			~LinuxGamePadSource() override
			{
				for (Device& device : devices) Close(device);
			}

			bool GetState(int32_t index, GamePadState& state) override
			{
				Rescan();
				if (index < 0 || index >= int32_t(devices.size())) return false;
				Device& device = devices[std::size_t(index)];
				std::vector<unsigned long> keys(KEY_CNT / (sizeof(unsigned long) * CHAR_BIT) + 1, 0);
				// Reads a snapshot of the keys held now, which also serves as the test that the
				// pad is still there. The caller's state is not touched until this has succeeded.
				if (ioctl(device.fd, EVIOCGKEY(keys.size() * sizeof(unsigned long)), keys.data()) < 0)
				{
					// Unplugged: the slot goes, the pads after it move up at the next scan.
					Close(device);
					// Erasing shifts later pads down: when pad 1 of three goes, the former pad 2
					// answers to index 1.
					devices.erase(devices.begin() + index);
					return false;
				}
				state = GamePadState();
				const std::array<std::pair<unsigned, uint16_t>, 14> map = {{
					{BTN_DPAD_UP, PADBIT_UP}, {BTN_DPAD_DOWN, PADBIT_DOWN}, {BTN_DPAD_LEFT, PADBIT_LEFT}, {BTN_DPAD_RIGHT, PADBIT_RIGHT},
					{BTN_START, PADBIT_START}, {BTN_SELECT, PADBIT_BACK}, {BTN_THUMBL, PADBIT_LEFTTHUMB}, {BTN_THUMBR, PADBIT_RIGHTTHUMB},
					{BTN_TL, PADBIT_LEFTSHOULDER}, {BTN_TR, PADBIT_RIGHTSHOULDER},
					// By place on the pad: the bottom, right, left and top face buttons.
					{BTN_SOUTH, PADBIT_A}, {BTN_EAST, PADBIT_B}, {BTN_WEST, PADBIT_X}, {BTN_NORTH, PADBIT_Y}}};
				for (const auto& [code, bit] : map)
				{
					if (TestBit(keys, code)) state.buttons |= bit;
				}
				// Most pads give the cross as a hat.
				const int32_t hatx = Axis(device, ABS_HAT0X, -1, 1, false);
				const int32_t haty = Axis(device, ABS_HAT0Y, -1, 1, false);
				// These add to the bits from the key map, so a pad may report its cross either
				// way. Negative hat values mean left and up.
				if (hatx < 0) state.buttons |= PADBIT_LEFT;
				if (hatx > 0) state.buttons |= PADBIT_RIGHT;
				if (haty < 0) state.buttons |= PADBIT_UP;
				if (haty > 0) state.buttons |= PADBIT_DOWN;
				state.leftx = int16_t(Axis(device, ABS_X, -32768, 32767, false));
				// The vertical sticks are flipped because evdev counts downwards while the
				// engine's y points up.
				state.lefty = int16_t(Axis(device, ABS_Y, -32768, 32767, true));
				state.rightx = int16_t(Axis(device, ABS_RX, -32768, 32767, false));
				state.righty = int16_t(Axis(device, ABS_RY, -32768, 32767, true));
				state.lefttrigger = uint8_t(Axis(device, ABS_Z, 0, 255, false));
				state.righttrigger = uint8_t(Axis(device, ABS_RZ, 0, 255, false));
				return true;
			}

			void SetVibration(int32_t index, uint16_t left, uint16_t right) override
			{
				if (index < 0 || index >= int32_t(devices.size())) return;
				Device& device = devices[std::size_t(index)];
				if (!device.writable) return;
				ff_effect effect{};
				effect.type = FF_RUMBLE;
				// An id of -1 makes the kernel create an effect and write its id back. Later calls
				// pass that id and update the same effect, so changing speeds does not use up the
				// device's effect slots.
				effect.id = device.effect;
				effect.u.rumble.strong_magnitude = left;
				effect.u.rumble.weak_magnitude = right;
				effect.replay.length = 0xffff;
				if (ioctl(device.fd, EVIOCSFF, &effect) < 0) return;
				device.effect = effect.id;
				input_event play{};
				play.type = EV_FF;
				play.code = uint16_t(effect.id);
				// Playing with value 0 stops the effect, which is how two zero speeds silence the
				// motors.
				play.value = (left != 0 || right != 0) ? 1 : 0;
				[[maybe_unused]] const ssize_t written = write(device.fd, &play, sizeof(play));
			}

		private:
			std::vector<Device> devices;
			std::chrono::steady_clock::time_point lastscan;
			bool scanned = false;

			static void Close(Device& device)
			{
				if (device.fd >= 0) close(device.fd);
				device.fd = -1;
			}

			// The axis scaled from the device's range to [low, high]; 0 (the centre for sticks)
			// when the device has no such axis.
			static int32_t Axis(const Device& device, unsigned code, int32_t low, int32_t high, bool flip)
			{
				input_absinfo info{};
				if (ioctl(device.fd, EVIOCGABS(code), &info) < 0 || info.maximum <= info.minimum) return low < 0 ? 0 : low;
				// Widened to 64 bits because the span between two 32-bit limits may not fit in 32.
				// For a stick ranging from 0 to 255, a value of 128 scales to 128, or to -129 when
				// flipped.
				double at = double(int64_t(info.value) - info.minimum) / double(int64_t(info.maximum) - info.minimum);
				at = std::clamp(at, 0.0, 1.0);
				if (flip) at = 1.0 - at;
				// Hats pass low as -1 and take just the sign of the raw value, without scaling.
				if (low == -1) return int32_t(info.value < 0 ? -1 : info.value > 0 ? 1 : 0);
				return int32_t(std::lround(double(low) + at * (double(high) - double(low))));
			}

			static bool IsGamePad(int fd)
			{
				const std::vector<unsigned long> types = Bits(fd, 0, EV_MAX);
				if (!TestBit(types, EV_KEY) || !TestBit(types, EV_ABS)) return false;
				const std::vector<unsigned long> keys = Bits(fd, EV_KEY, KEY_MAX);
				const std::vector<unsigned long> axes = Bits(fd, EV_ABS, ABS_MAX);
				return TestBit(keys, BTN_GAMEPAD) && TestBit(axes, ABS_X);
			}

			void Rescan()
			{
				const auto now = std::chrono::steady_clock::now();
				if (scanned && now - lastscan < RESCANPERIOD) return;
				scanned = true;
				lastscan = now;
				// With all slots taken there is no need to walk the folder.
				if (devices.size() >= std::size_t(PADCOUNT)) return;
				std::vector<std::string> paths;
				if (DIR* folder = opendir("/dev/input"))
				{
					while (dirent* entry = readdir(folder))
					{
						const std::string name = entry->d_name;
						if (name.rfind("event", 0) == 0) paths.push_back("/dev/input/" + name);
					}
					closedir(folder);
				}
				// Shorter names first gives numeric order: event2 comes before event10, which
				// plain text order would reverse.
				std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
				for (const std::string& path : paths)
				{
					if (devices.size() >= std::size_t(PADCOUNT)) break;
					// A pad already held keeps its slot and descriptor; newly found ones are
					// appended after it.
					if (std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.path == path; })) continue;
					Device device;
					device.path = path;
					device.fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
					device.writable = device.fd >= 0;
					// Without write permission the pad can still be polled, but SetVibration skips
					// it.
					if (device.fd < 0) device.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
					if (device.fd < 0) continue;
					if (!IsGamePad(device.fd))
					{
						Close(device);
						continue;
					}
					devices.push_back(device);
				}
			}
		};
	}

	std::unique_ptr<GamePadSource> CreateGamePadSource()
	{
		return std::make_unique<LinuxGamePadSource>();
	}
}
