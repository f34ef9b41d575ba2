#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/Object.h"
#include "../../Math/Aabb.h"
#include "../../Math/Mat4.h"

namespace Orvex::Render
{
	// The render thread's record of one visibility test of a box: begun, ended, read back and
	// reset by whoever performs the test (an occlusion pass through a RenderQueryPool, say). The
	// record itself issues no GPU work. States: 0 idle, 1 pending, 2 done and visible, 3 done and
	// hidden; End alone reaches 2, and only the tester that counted no sample reaches 3.
	class RenderQuery : public Object
	{
	public:
		// Whether the tested box was found visible; only the tester sets it.
		bool result = false;
		Aabb bounds;
		bool pending = false;
		bool done = false;
		bool visible = false;
		// The object the query asks about.
		std::weak_ptr<Object> owner;

		explicit RenderQuery(const std::shared_ptr<Object>& owner = nullptr);

		// The state brought up to date, then result.
		virtual bool GetResult();
		// Samples that passed the test; the plain record counts none.
		virtual uint64_t GetSamples();
		virtual void Reset();
		virtual void Begin();
		virtual void End();
		virtual int32_t GetState();
		// The query's slot in the pool that last issued it; the plain record has none.
		virtual int32_t GetSlot();
	};

	// What a visibility test needs to know of the thing it asks about: its box in its own space,
	// the matrix that places that box, and a value of the asker's own (an id, a draw index).
	struct RenderQueryRequest
	{
		std::weak_ptr<Object> owner;
		Aabb bounds;
		Mat4 transform;
		int32_t value = 0;

		RenderQueryRequest() = default;
		RenderQueryRequest(const std::shared_ptr<Object>& owner, const Aabb& bounds, int32_t value, const Mat4& transform);
	};
}
