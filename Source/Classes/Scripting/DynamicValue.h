#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"

namespace Orvex
{
	// One argument value a flowgraph link carries to the script method it calls.
	class DynamicValue : public Object
	{
	public:
		enum Kind : int32_t
		{
			DYNAMIC_NIL = 0,
			DYNAMIC_BOOLEAN = 1,
			DYNAMIC_NUMBER = 2,
			DYNAMIC_STRING = 3,
			DYNAMIC_OBJECT = 4,
			// Any script value (a table, a function), held in the registry of the state it came from.
			DYNAMIC_SCRIPT = 5
		};

		Kind kind = DYNAMIC_NIL;
		bool boolean = false;
		double number = 0.0;
		WString text;
		std::shared_ptr<Object> object;
		ScriptReference reference;

		DynamicValue();
		explicit DynamicValue(bool value);
		explicit DynamicValue(double value);
		explicit DynamicValue(const WString& value);
		explicit DynamicValue(std::shared_ptr<Object> value);
		// The value at index of L's stack: nil, booleans, numbers, strings (UTF-8) and engine objects
		// by kind, any other value by reference.
		DynamicValue(lua_State* L, int index);
		// A copy holds a reference of its own.
		DynamicValue(const DynamicValue& other);
		DynamicValue& operator=(const DynamicValue& other);
		~DynamicValue() override;

		// Pushes the value onto the process's script state by its kind: text as UTF-8, an entity as
		// its kind's script type; a script value of a state since closed is nil.
		void Push() const;
	};
}
