/*
 * Keeps the flags of one visibility test, from which its state is worked out on each request, and
 * the request record's constructor.
 */
#include "RenderQuery.h"

namespace Orvex::Render
{
	RenderQuery::RenderQuery(const std::shared_ptr<Object>& owner) : owner(owner)
	{
		classname = "RenderQuery";
	}

	bool RenderQuery::GetResult()
	{
		GetState();
		return result;
	}

	uint64_t RenderQuery::GetSamples()
	{
		return 0;
	}

	void RenderQuery::Reset()
	{
		pending = false;
		done = false;
		visible = false;
		result = false;
	}

	void RenderQuery::Begin()
	{
		pending = true;
	}

	void RenderQuery::End()
	{
		pending = false;
		done = true;
		visible = true;
	}

	int32_t RenderQuery::GetState()
	{
		// Pending wins over done: Begin leaves an old done set, so a query begun again without
		// Reset reports 1.
		if (pending) return 1;
		if (done) return visible ? 2 : 3;
		return 0;
	}

	int32_t RenderQuery::GetSlot()
	{
		return 0;
	}

	RenderQueryRequest::RenderQueryRequest(const std::shared_ptr<Object>& owner, const Aabb& bounds, int32_t value, const Mat4& transform)
		: owner(owner), bounds(bounds), transform(transform), value(value)
	{
	}
}
