/*
 * Checks a parsed scene document before anything is built from it, and converts the values that
 * scene files store in special forms. CheckSceneDocument walks the meshes, then the entities with
 * their kids, through one SceneFormatChecker that carries the companion stream and its size. The
 * first bad member stops the walk, and its JSON pointer travels back through the checker's "bad"
 * field. Members that loading passes over or turns into an empty slot are let through, so a true
 * result does not mean that each record will load.
 */
#include "SceneFormat.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "../Files/Json.h"
#include "../Files/Path.h"
#include "../Files/Stream.h"
#include "../Math/MathFunctions.h"
#include "../Models/Vertex.h"

namespace Orvex::Core
{
	namespace
	{
		using Json = nlohmann::json;

		// The JSON library keeps signed and unsigned integers as separate types, so both are
		// accepted when not negative. Floats are refused, even 5.0, and out is left unchanged on
		// failure.
		bool SceneFormatUnsigned(const Json& value, uint64_t& out)
		{
			if (value.is_number_unsigned())
			{
				out = value.get<uint64_t>();
				return true;
			}
			if (value.is_number_integer() && value.get<int64_t>() >= 0)
			{
				out = static_cast<uint64_t>(value.get<int64_t>());
				return true;
			}
			return false;
		}

		// Builds JSON pointers such as "/scene/meshes/0". The keys passed here contain neither "/"
		// nor "~", so no escaping is needed.
		String SceneFormatChild(const String& pointer, const char* key)
		{
			return pointer + "/" + key;
		}

		String SceneFormatChild(const String& pointer, std::size_t index)
		{
			return pointer + "/" + std::to_string(index);
		}

		// Elements 0 to count - 1 of an array that has at least count of them must be strings.
		bool SceneFormatCheckHexVector(const Json& record, const char* key, std::size_t count, const String& pointer, String& bad)
		{
			// An absent, non-array or short member passes unchecked. A "quaternion" of three
			// elements is let through, while one of four with a number at index 2 is refused at
			// ".../quaternion/2".
			const auto found = record.find(key);
			if (found == record.end() || !found->is_array() || found->size() < count) return true;
			for (std::size_t i = 0; i < count; ++i)
			{
				if (!(*found)[i].is_string())
				{
					bad = SceneFormatChild(SceneFormatChild(pointer, key), i);
					return false;
				}
			}
			return true;
		}

		// A member of an inline vertex, when present, is an array of exactly count numbers.
		bool SceneFormatCheckNumbers(const Json& object, const char* key, std::size_t count, bool integers, const String& pointer, String& bad)
		{
			const auto found = object.find(key);
			if (found == object.end()) return true;
			bool good = found->is_array() && found->size() == count;
			for (std::size_t i = 0; good && i < count; ++i) good = integers ? (*found)[i].is_number_integer() : (*found)[i].is_number();
			// The pointer names the whole member, not the element, since the length may be what is
			// wrong.
			if (!good) bad = SceneFormatChild(pointer, key);
			return good;
		}

		struct SceneFormatChecker
		{
			std::shared_ptr<Stream> companion;
			uint64_t companionSize = 0;
			// The pointer of the refused member, set by the checks that return false.
			// CheckIndexBlock is the exception and leaves it to CheckMesh.
			String bad;

			// offset + count x size bytes lie inside the companion, without overflow.
			bool CheckBlock(const Json& mesh, const char* offsetKey, const char* countKey, uint64_t size, const String& pointer, uint64_t& offset,
				uint64_t& count)
			{
				if (!SceneFormatUnsigned(mesh[offsetKey], offset) || offset > companionSize)
				{
					bad = SceneFormatChild(pointer, offsetKey);
					return false;
				}
				// Dividing the remaining bytes avoids a product that could overflow. With 100
				// bytes, offset 40 and size 4, at most 60 / 4 = 15 elements fit. The offset was
				// checked first, so the subtraction cannot wrap.
				if (!SceneFormatUnsigned(mesh[countKey], count) || count > (companionSize - offset) / size)
				{
					bad = SceneFormatChild(pointer, countKey);
					return false;
				}
				return true;
			}

			// Finds the vertex count first, from the inline array or the companion block, since
			// each index must lie below it. A mesh with no vertices has count 0, so any index in
			// it is refused.
			bool CheckMesh(const Json& mesh, const String& pointer)
			{
				// Elements that are no objects, or binary records the mesh reader refuses (no
				// counts, no companion, another stride), load as empty slots: no fault of the file.
				if (!mesh.is_object()) return true;
				uint64_t vertexCount = 0;
				bool vertexKnown = true;
				const auto vertices = mesh.find("vertices");
				if (vertices != mesh.end() && vertices->is_array())
				{
					vertexCount = vertices->size();
					for (std::size_t i = 0; i < vertices->size(); ++i)
					{
						const Json& vertex = (*vertices)[i];
						const String at = SceneFormatChild(SceneFormatChild(pointer, "vertices"), i);
						if (!vertex.is_object())
						{
							bad = at;
							return false;
						}
						if (!SceneFormatCheckNumbers(vertex, "position", 3, false, at, bad) || !SceneFormatCheckNumbers(vertex, "normal", 3, false, at, bad) ||
							!SceneFormatCheckNumbers(vertex, "texCoords", 2, false, at, bad) || !SceneFormatCheckNumbers(vertex, "tangent", 3, false, at, bad) ||
							!SceneFormatCheckNumbers(vertex, "bitangent", 3, false, at, bad) ||
							!SceneFormatCheckNumbers(vertex, "boneIndices", 4, true, at, bad) || !SceneFormatCheckNumbers(vertex, "boneWeights", 4, false, at, bad))
							return false;
					}
				}
				else if (vertices != mesh.end() && vertices->is_number())
				{
					// A missing stride is accepted, but a numeric one must equal the size of
					// Vertex. The return below also skips the indices, as such a record ends as an
					// empty slot.
					const auto stride = mesh.find("vertexStride");
					if (!companion || !mesh.contains("vertexCount") || !mesh["vertexCount"].is_number() ||
						(stride != mesh.end() && stride->is_number() && *stride != sizeof(Vertex)))
						return true;
					uint64_t offset = 0;
					if (!CheckBlock(mesh, "vertices", "vertexCount", sizeof(Vertex), pointer, offset, vertexCount)) return false;
				}

				const auto indices = mesh.find("indices");
				if (indices != mesh.end() && indices->is_array())
				{
					for (std::size_t i = 0; i < indices->size(); ++i)
					{
						uint64_t index = 0;
						// The count itself is already out of range: three vertices allow the
						// indices 0 to 2.
						if (!SceneFormatUnsigned((*indices)[i], index) || (vertexKnown && index >= vertexCount))
						{
							bad = SceneFormatChild(SceneFormatChild(pointer, "indices"), i);
							return false;
						}
					}
				}
				else if (indices != mesh.end() && indices->is_number())
				{
					const auto size = mesh.find("indiceSize");
					if (!companion || !mesh.contains("indiceCount") || !mesh["indiceCount"].is_number() ||
						(size != mesh.end() && size->is_number() && *size != sizeof(uint32_t)))
						return true;
					uint64_t offset = 0;
					uint64_t count = 0;
					if (!CheckBlock(mesh, "indices", "indiceCount", sizeof(uint32_t), pointer, offset, count)) return false;
					// CheckBlock has shown that the block lies inside the companion, so only the
					// index values are left to read.
					if (vertexKnown && !CheckIndexBlock(offset, count, vertexCount))
					{
						bad = SceneFormatChild(pointer, "indices");
						return false;
					}
				}
				return true;
			}

			bool CheckIndexBlock(uint64_t offset, uint64_t count, uint64_t vertexCount)
			{
				// Reads in pieces of at most 16384 indices (64 KiB) to bound memory however large
				// the mesh is: 40000 indices take reads of 16384, 16384 and 7232. The companion's
				// read position is moved and not restored.
				std::vector<uint32_t> chunk(std::min<uint64_t>(count, 16384));
				companion->Seek(offset);
				while (count > 0)
				{
					const uint64_t n = std::min<uint64_t>(count, chunk.size());
					// A short read counts as a bad block, since the rest of the chunk would hold
					// old values.
					if (companion->Read(chunk.data(), n * sizeof(uint32_t)) != n * sizeof(uint32_t)) return false;
					for (uint64_t i = 0; i < n; ++i)
					{
						if (chunk[i] >= vertexCount) return false;
					}
					count -= n;
				}
				return true;
			}

			// Null records pass because loading skips them; any other value that is not an object
			// is refused.
			bool CheckEntity(const Json& record, const String& pointer)
			{
				if (record.is_null()) return true;
				if (!record.is_object())
				{
					bad = pointer;
					return false;
				}
				if (const auto position = record.find("position"); position != record.end() && position->is_array() && position->size() >= 3)
				{
					for (std::size_t i = 0; i < 3; ++i)
					{
						const Json& element = (*position)[i];
						// Position elements may be strings, numbers or booleans, while the other
						// vectors below must hold strings.
						if (!element.is_string() && !element.is_number() && !element.is_boolean())
						{
							bad = SceneFormatChild(SceneFormatChild(pointer, "position"), i);
							return false;
						}
					}
				}
				if (!SceneFormatCheckHexVector(record, "rotation", 3, pointer, bad) || !SceneFormatCheckHexVector(record, "quaternion", 4, pointer, bad) ||
					!SceneFormatCheckHexVector(record, "scale", 3, pointer, bad) || !SceneFormatCheckHexVector(record, "velocity", 3, pointer, bad) ||
					!SceneFormatCheckHexVector(record, "omega", 3, pointer, bad))
					return false;
				// A colour of any other length is not checked.
				if (const auto color = record.find("color"); color != record.end() && color->is_array() && color->size() == 4)
				{
					for (std::size_t i = 0; i < 4; ++i)
					{
						if (!(*color)[i].is_number())
						{
							bad = SceneFormatChild(SceneFormatChild(pointer, "color"), i);
							return false;
						}
					}
				}
				if (const auto kids = record.find("kids"); kids != record.end() && kids->is_array())
				{
					const String at = SceneFormatChild(pointer, "kids");
					for (std::size_t i = 0; i < kids->size(); ++i)
					{
						// Recurses once per level, and the pointer grows with it, as in
						// "/scene/entities/0/kids/2/position/1".
						if (!CheckEntity((*kids)[i], SceneFormatChild(at, i))) return false;
					}
				}
				return true;
			}
		};
	}

	// Writes the float's bits as hexadecimal, so the exact value survives a save, which decimal
	// text might round. There is no zero padding: 1.0 gives "0x3f800000" and 0.0 gives "0x0". Two
	// characters of prefix and eight digits fill the buffer exactly, without a terminator.
	std::string SceneHexFloat(float value)
	{
		char text[2 + 8] = {'0', 'x'};
		const auto end = std::to_chars(text + 2, text + sizeof(text), static_cast<uint32_t>(FloatBitsToInt(value)), 16).ptr;
		return std::string(text, end);
	}

	// The inverse of SceneHexFloat. The "x" of the prefix, like any other character that is no hex
	// digit, counts as a zero digit; the leading zeros this adds do not change the bits.
	float SceneReadHexFloat(const std::string& text)
	{
		uint32_t bits = 0;
		for (const char c : text)
		{
			uint32_t digit = 0;
			if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
			else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
			else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
			// Only the last eight characters matter, as earlier digits are shifted out of the 32
			// bits.
			bits = (bits << 4) | digit;
		}
		return IntBitsToFloat(static_cast<int32_t>(bits));
	}

	// Stores a path inside the application folder relative to it, so the scene does not depend on
	// where that folder lies.
	void SceneWritePath(nlohmann::json& target, const WString& path)
	{
		WStringToJson(target, path.Replace(AppDir() + u"/", WString()));
	}

	// An absent or non-numeric member means triangles. The value is not limited to usable sizes
	// here; ReadJson accepts only 1 to 4.
	int64_t ScenePolygonVertices(const nlohmann::json& element)
	{
		if (!element.is_object()) return 3;
		const auto found = element.find("polygonVertices");
		if (found == element.end()) return 3;
		// Clamped to the largest int64_t, as a greater value would turn negative in the conversion
		// and no longer read as too large.
		if (found->is_number_unsigned()) return int64_t(std::min<uint64_t>(found->get<uint64_t>(), uint64_t(std::numeric_limits<int64_t>::max())));
		if (found->is_number_integer()) return found->get<int64_t>();
		// The fraction is dropped, so 3.7 gives 3. NaN fails both comparisons below and gives 0,
		// and the bound of 1e18 keeps the conversion within int64_t, where it is defined.
		if (found->is_number_float())
		{
			const double value = found->get<double>();
			// Out of range or not a number: no polygon size the reader takes.
			if (!(value > -1e18 && value < 1e18)) return 0;
			return int64_t(value);
		}
		return 3;
	}

	// On false, an empty pointer means that the document is no object at all; otherwise it names
	// the refused member.
	bool CheckSceneDocument(const nlohmann::json& document, const std::shared_ptr<Stream>& companion, String& pointer)
	{
		pointer.clear();
		if (!document.is_object()) return false;
		const auto scene = document.find("scene");
		// No "scene" object is no fault here, but a scene that is present must have an "entities"
		// array, which the readers index without looking again.
		if (scene == document.end() || !scene->is_object()) return true;
		const auto entities = scene->find("entities");
		if (entities == scene->end() || !entities->is_array())
		{
			pointer = "/scene/entities";
			return false;
		}
		SceneFormatChecker checker;
		checker.companion = companion;
		// Without a companion the size is 0, and mesh records that give numeric offsets are let
		// through before it is used.
		checker.companionSize = companion ? companion->GetSize() : 0;
		if (const auto meshes = scene->find("meshes"); meshes != scene->end() && meshes->is_array())
		{
			for (std::size_t i = 0; i < meshes->size(); ++i)
			{
				if (!checker.CheckMesh((*meshes)[i], SceneFormatChild(String("/scene/meshes"), i)))
				{
					pointer = checker.bad;
					return false;
				}
			}
		}
		// Materials and colliders are not looked at; a bad one becomes a null slot when it is
		// read.
		for (std::size_t i = 0; i < entities->size(); ++i)
		{
			if (!checker.CheckEntity((*entities)[i], SceneFormatChild(String("/scene/entities"), i)))
			{
				pointer = checker.bad;
				return false;
			}
		}
		return true;
	}
}
