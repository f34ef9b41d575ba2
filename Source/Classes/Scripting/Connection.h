#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "DynamicValue.h"

namespace Orvex
{
	class Entity;

	// One flowgraph link: an output of the source entity calls a script method of the target, or
	// runs script code with the global "self" set to the target.
	class Connection : public Object
	{
	public:
		std::shared_ptr<Object> target;
		std::vector<DynamicValue> arguments;
		std::weak_ptr<Entity> source;
		std::string output;
		// A method name, or code when it holds a blank, tab, line break or any of ":=.()".
		String method;
		// The link calls its own source, which target then leaves empty: the entity would otherwise
		// hold itself through its own link and never be freed.
		bool targetsSource = false;

		Connection();
		explicit Connection(std::shared_ptr<Object> target);

		// A method name calls the target's function of that name with the target as self and the
		// arguments after it (true once called); code runs and gives false. Nothing runs, false,
		// when the source is gone or there is no target. The script stack is left as it was.
		virtual bool Invoke();

		// "Connection": the constructor without arguments only.
		static void BindClass(lua_State* L);
	};
}
