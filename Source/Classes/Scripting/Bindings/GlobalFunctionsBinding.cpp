/*
 * Holds the table of global functions offered to scripts and binds them one at a time by name.
 * BindGlobalFunction looks a name up and registers its entry, so the caller decides which
 * functions a Lua state gets. The helpers above the table supply fixed arguments, shift indexes or
 * pick a text form, and other entries point straight at engine functions. Some names, such as
 * CreateDir and FileType, are also bound by BindFileFunctions.
 */
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../../Core/String.h"
#include "../../Files/FileSystem.h"
#include "../../Files/Path.h"
#include "../../Files/Print.h"
#include "../../Files/System.h"
#include "../../Math/Mat4.h"
#include "../../Math/MathFunctions.h"
#include "../../Math/Vec4.h"
#include "../RunScript.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		void GlobalFunctionsNotifyText(const WString& text)
		{
			// The title is passed empty and the last argument false; a script that wants another
			// value there has to use the full three-argument form.
			Notify(text, WString(), false);
		}

		void GlobalFunctionsNotifyTitled(const WString& text, const WString& title)
		{
			Notify(text, title, false);
		}

		WString GlobalFunctionsRequestFile(const WString& title)
		{
			// Only the title is the script's choice; the other four arguments are fixed here.
			return RequestFile(title, WString(), WString(u"All Files:*"), 0, false);
		}

		// The wide form, so a script's line also reaches the print event.
		void GlobalFunctionsPrintText(const WString& text)
		{
			Print(text, true);
		}

		// A vector or matrix prints in its own text form, as one line.
		template <typename V>
		void GlobalFunctionsPrintValue(const V& v)
		{
			// Needs nothing but a ToString member, so another type can be printed by adding its
			// instantiation to the Print entry of the table.
			Print(v.ToString(), true);
		}

		// Accepts the text and drops it, so a script may call DebugLog without an error but
		// nothing is written.
		void GlobalFunctionsDebugLog(const WString&)
		{
		}

		// Counted from 1 as script strings are; 0 when absent.
		int32_t GlobalFunctionsFind(const String& text, const String& search)
		{
			// Searching "hello" for "ll" finds offset 2 and returns 3; an absent text gives -1,
			// which becomes 0.
			return text.Find(search) + 1;
		}

		bool GlobalFunctionsCreateDir(const WString& path)
		{
			return CreateDir(path, false);
		}

		String GlobalFunctionsHex(double value)
		{
			// The number arrives as a double, which holds whole numbers exactly only up to 2^53:
			// 9007199254740993 is already 9007199254740992 when it gets here.
			return Hex(Detail::RoundUnsigned(value, UINT64_MAX));
		}

		double GlobalFunctionsAbs(double value)
		{
			return std::fabs(value);
		}

		bool GlobalFunctionsImport(const std::string& path)
		{
			return import(path);
		}

		void GlobalFunctionsRunScript(const WString& path)
		{
			RunScript(path);
		}

		// A tracer (a debugger) is attached when the kernel names one; a trap without it would end the process.
		void GlobalFunctionsDebugBreak()
		{
			// Where this file can't be opened, the first read fails and the function returns
			// without a trap.
			std::ifstream status("/proc/self/status");
			std::string line;
			while (std::getline(status, line))
			{
				// Searching backwards from position 0 can match only at the start of the line, so
				// this is a prefix test.
				if (line.rfind("TracerPid:", 0) != 0) continue;
				// std::stol skips the blank space after the colon: a line ending in 0 means no
				// tracer and raises nothing, while one ending in 4211 raises the trap.
				if (std::stol(line.substr(std::strlen("TracerPid:"))) != 0) std::raise(SIGTRAP);
				return;
			}
		}

		// Entry folds a set of overloads into a single function of this type, so the table stays a
		// plain list of pairs. Two names may share a function, as Millisecs and CurrentTime do.
		struct GlobalFunctionsEntry
		{
			const char* name;
			CFunction function;
		};

		// Each script name is bound to one precision; numbers are converted to it.
		const GlobalFunctionsEntry GlobalFunctionsTable[] = {
			{"import", &Entry<&GlobalFunctionsImport>},
			{"Notify", &Entry<&Notify, &GlobalFunctionsNotifyTitled, &GlobalFunctionsNotifyText>},
			{"RequestFile", &Entry<&GlobalFunctionsRequestFile>},
			{"RunScript", &Entry<&GlobalFunctionsRunScript>},
			{"CurrentDir", &Entry<&CurrentDir>},
			{"AppDir", &Entry<&AppDir>},
			{"CreateDir", &Entry<&GlobalFunctionsCreateDir, &CreateDir>},
			{"DebugBreak", &Entry<&GlobalFunctionsDebugBreak>},
			{"FileType", &Entry<&FileType>},
			{"FileTime", &Entry<&FileTime>},
			{"Find", &Entry<&GlobalFunctionsFind>},
			{"Round", &Entry<static_cast<int32_t (*)(float)>(&Round)>},
			{"Clamp", &Entry<static_cast<float (*)(float, float, float)>(&Clamp)>},
			{"Chr", &Entry<&Chr>},
			{"Millisecs", &Entry<&Millisecs>},
			{"Abs", &Entry<&GlobalFunctionsAbs>},
			{"Hex", &Entry<&GlobalFunctionsHex>},
			{"Tan", &Entry<static_cast<double (*)(double)>(&Tan)>},
			{"ATan", &Entry<static_cast<double (*)(double)>(&ATan), static_cast<double (*)(double, double)>(&ATan)>},
			{"Sin", &Entry<static_cast<double (*)(double)>(&Sin)>},
			{"ASin", &Entry<static_cast<double (*)(double)>(&ASin)>},
			{"Cos", &Entry<static_cast<double (*)(double)>(&Cos)>},
			{"ACos", &Entry<&ACos>},
			{"Radians", &Entry<&Radians>},
			{"Degrees", &Entry<&Degrees>},
			{"Mix", &Entry<static_cast<double (*)(double, double, double)>(&Mix)>},
			{"MoveTowards", &Entry<static_cast<double (*)(double, double, double)>(&MoveTowards)>},
			{"DeltaAngle", &Entry<static_cast<float (*)(float, float)>(&DeltaAngle)>},
			{"MoveAngle", &Entry<&MoveAngle>},
			{"Pow2", &Entry<&Pow2>},
			{"Sign", &Entry<&Sign>},
			{"Random", &Entry<static_cast<float (*)(float)>(&Random), static_cast<float (*)(float, float)>(&Random)>},
			{"Mod", &Entry<static_cast<double (*)(double, double)>(&Mod)>},
			{"Min", &Entry<static_cast<double (*)(double, double)>(&Min)>},
			{"Max", &Entry<static_cast<double (*)(double, double)>(&Max)>},
			{"MixAngle", &Entry<static_cast<double (*)(double, double, double)>(&MixAngle)>},
			{"Seed", &Entry<&Seed>},
			{"Sleep", &Entry<&Sleep>},
			{"Print", &Entry<static_cast<void (*)(double)>(&Print), &GlobalFunctionsPrintValue<Vec2>, &GlobalFunctionsPrintValue<Vec3>,
						  &GlobalFunctionsPrintValue<Vec4>, &GlobalFunctionsPrintValue<Mat4>, &GlobalFunctionsPrintText>},
			{"RuntimeError", &Entry<&RuntimeError>},
			{"DebugLog", &Entry<&GlobalFunctionsDebugLog>},
			{"Warn", &Entry<static_cast<void (*)(const WString&)>(&Warn)>},
			{"Assert", &Entry<static_cast<void (*)(bool)>(&Assert), static_cast<void (*)(std::shared_ptr<Object>)>(&Assert),
						   static_cast<void (*)(std::shared_ptr<Object>, const WString&)>(&Assert), static_cast<void (*)(bool, const WString&)>(&Assert)>},
			{"GetMemoryUsage", &Entry<&GetMemoryUsage>},
			{"CurrentTime", &Entry<&Millisecs>},
		};
	}

	void BindGlobalFunction(lua_State* L, const char* name)
	{
		for (const auto& entry : GlobalFunctionsTable)
		{
			// The comparison is exact and case-sensitive, and the first match ends the search.
			if (std::strcmp(entry.name, name) == 0) return SetGlobalFunction(L, name, entry.function);
		}
		// Reached only when no entry matched, so a misspelt name raises an exception that carries
		// it instead of leaving a nil global for a script to trip over later.
		throw std::logic_error(std::string("no global script function named ") + name);
	}
}
