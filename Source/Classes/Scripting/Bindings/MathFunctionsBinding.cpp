#include "../../Math/MathFunctions.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	void BindMathFunctions(lua_State* L)
	{
		// Each script name is bound to one precision; numbers are converted to it.
		SetFunction<static_cast<int32_t (*)(float)>(&Round)>(L, "Round");
		SetFunction<static_cast<float (*)(float, float, float)>(&Clamp)>(L, "Clamp");
		SetFunction<static_cast<double (*)(double)>(&Tan)>(L, "Tan");
		SetFunction<static_cast<double (*)(double)>(&ATan), static_cast<double (*)(double, double)>(&ATan)>(L, "ATan");
		SetFunction<static_cast<double (*)(double)>(&Sin)>(L, "Sin");
		SetFunction<static_cast<double (*)(double)>(&ASin)>(L, "ASin");
		SetFunction<static_cast<double (*)(double)>(&Cos)>(L, "Cos");
		SetFunction<&ACos>(L, "ACos");
		SetFunction<&Radians>(L, "Radians");
		SetFunction<&Degrees>(L, "Degrees");
		SetFunction<static_cast<double (*)(double, double, double)>(&Mix)>(L, "Mix");
		SetFunction<static_cast<double (*)(double, double, double)>(&MoveTowards)>(L, "MoveTowards");
		SetFunction<static_cast<float (*)(float, float)>(&DeltaAngle)>(L, "DeltaAngle");
		SetFunction<&MoveAngle>(L, "MoveAngle");
		SetFunction<&Pow2>(L, "Pow2");
		SetFunction<&Sign>(L, "Sign");
		SetFunction<static_cast<float (*)(float)>(&Random), static_cast<float (*)(float, float)>(&Random)>(L, "Random");
		SetFunction<static_cast<double (*)(double, double)>(&Mod)>(L, "Mod");
		SetFunction<static_cast<double (*)(double, double)>(&Min)>(L, "Min");
		SetFunction<static_cast<double (*)(double, double)>(&Max)>(L, "Max");
		SetFunction<static_cast<double (*)(double, double, double)>(&MixAngle)>(L, "MixAngle");
		SetFunction<&Seed>(L, "Seed");
	}
}
