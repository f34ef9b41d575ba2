#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <nlohmann/json_fwd.hpp>

#include "../Core/String.h"
#include "../Core/WString.h"

// The conventions every scene record follows: hex floats, paths relative to the application's
// folder, and the checks a document and its companion pass before a scene makes anything.
namespace Orvex
{
	class Stream;

	namespace Core
	{
		// "0x" and the float's 32 bits in lower-case hexadecimal without leading zeros. A plain
		// string: a scene writes a dozen of these per entity.
		std::string SceneHexFloat(float value);
		// Every character a hexadecimal digit, anything else counting as 0; the low 32 bits are
		// the float's bits.
		float SceneReadHexFloat(const std::string& text);
		// The path with the application's folder and "/" removed, as a text value.
		void SceneWritePath(nlohmann::json& target, const WString& path);
		// The number of vertices per polygon a mesh element asks for (3 when it names none);
		// floating values are cut toward zero.
		int64_t ScenePolygonVertices(const nlohmann::json& element);
		// What the scene readers need of a document before anything is made: the types they
		// require, every companion block inside the companion, mesh indices below the vertex
		// count. False names the first bad member's JSON pointer.
		bool CheckSceneDocument(const nlohmann::json& document, const std::shared_ptr<Stream>& companion, String& pointer);
	}
}
