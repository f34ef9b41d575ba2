#include "Bindings.h"

#include "../../Window/Event.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		// A given record is delivered and queued as it stands.
		void EmitRecord(const Event& event)
		{
			EmitEvent(event, true);
		}

		void EmitId(int32_t id)
		{
			EmitEvent(id);
		}

		void EmitSource(int32_t id, std::shared_ptr<Object> source)
		{
			EmitEvent(id, std::move(source));
		}

		void EmitData(int32_t id, std::shared_ptr<Object> source, int32_t data)
		{
			EmitEvent(id, std::move(source), data);
		}

		void EmitPosition(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y)
		{
			EmitEvent(id, std::move(source), data, x, y);
		}

		void EmitRect(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			EmitEvent(id, std::move(source), data, x, y, width, height);
		}

		void EmitExtra(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> extra)
		{
			EmitEvent(id, std::move(source), data, x, y, width, height, std::move(extra));
		}
	}

	void BindEvents(lua_State* L)
	{
		Usertype<Event> type(L, "Event");
		type.Constructors<Event()>();
		type.Field<&Event::id>("id");
		type.Field<&Event::data>("data");
		type.Field<&Event::source>("source");
		// Read as values of the integer vector type once that type is registered.
		type.Field<&Event::position>("position");
		type.Field<&Event::size>("size");
		SetFunction<&EmitRecord, &EmitId, &EmitSource, &EmitData, &EmitPosition, &EmitRect, &EmitExtra>(L, "EmitEvent");
		SetFunction<&PeekEvent>(L, "PeekEvent");
		SetFunction<&WaitEvent>(L, "WaitEvent");
	}
}
