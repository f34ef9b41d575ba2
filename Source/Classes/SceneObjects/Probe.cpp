/*
 * Keeps an environment light's cube map and parameters on the entity and passes changes on to the
 * render side. The map goes to the twin in a posted command, while parameters are written into the
 * descriptor and go out through SendDescriptor. Sphere tests use the local unit box, so they rely
 * on localBounds holding it.
 */
#include "Probe.h"

#include "../Assets/Texture.h"
#include "../Core/Command.h"
#include "../Math/TransformPoint.h"
#include "../Rendering/Render/RenderLight.h"
#include "../Rendering/Vulkan/RenderTexture.h"

namespace Orvex
{
	Probe::Probe()
	{
		classname = "Probe";
	}

	Probe::~Probe() = default;

	void Probe::SetEnvironmentMap(std::shared_ptr<Texture> texture, int32_t index)
	{
		environmentMap = std::move(texture);
		auto twin = FindTwin();
		// The map is already stored at this point, so without a twin GetEnvironmentMap still
		// returns it; only the post is skipped.
		if (!twin) return;
		std::shared_ptr<Render::RenderTexture> rendertexture = environmentMap ? environmentMap->GetRenderTexture() : nullptr;
		PostRender([twin, rendertexture = std::move(rendertexture), index] { twin->SetProbeTexture(rendertexture, index); });
	}

	std::shared_ptr<Texture> Probe::GetEnvironmentMap() const
	{
		return environmentMap;
	}

	const char* Probe::SceneKey() const
	{
		return "probe";
	}

	std::shared_ptr<Probe> CreateProbe(const std::shared_ptr<World>& world)
	{
		return std::dynamic_pointer_cast<Probe>(CreateLightOfKind(world, LIGHT_PROBE, false));
	}

	void Probe::SetProbeParam(float value, int32_t index)
	{
		if (index < 0 || index > 5) return;
		if (descriptor.probeParams[index] == value) return;
		descriptor.probeParams[index] = value;
		SendDescriptor();
	}

	float Probe::GetProbeParam(int32_t index) const
	{
		if (index < 0 || index > 5) return 0.0f;
		return descriptor.probeParams[index];
	}

	bool Probe::IntersectsSphere(const Vec3& centre, float radius)
	{
		// Brings the centre into probe space, where the box reaches 0.5 to each side: with an x
		// scale of 10 at the origin, world x 4 becomes 0.4 and lies inside.
		const Vec3 local = TransformPoint(centre, Mat4(), matrix);
		return localBounds.IntersectsPoint(local, radius);
	}

	void Probe::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			localBounds = Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
			flags &= ~BOUNDS_LOCAL;
		}
		if (flags != 0) Entity::UpdateBounds(flags);
	}

	std::shared_ptr<Entity> Probe::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateProbe(where), recursive, callStart, true);
	}

	std::shared_ptr<Entity> Probe::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		return FinishCopy(CreateProbe(where), recursive, callStart, false);
	}
}
