/*
 * Builds a model from OBJ text in two passes over the same bytes. Count runs first and only
 * measures, so that vertex storage can be reserved; Line then reads the values, with Face turning
 * each face into vertices and indices. Every object gets up to two meshes, one for triangles and
 * one for quads, which Finish completes when the next object or the end of the text comes. The
 * lists of positions, texture coordinates and normals run on across objects, because faces index
 * them over the whole file.
 */
#include "OBJModelLoader.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/Path.h"
#include "../Files/Stream.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Models/ModelBase.h"

namespace Orvex::Core
{
	namespace
	{
		bool OBJModelLoaderBlank(char c)
		{
			return c == ' ' || c == '\t' || c == '\v' || c == '\f';
		}

		// A number as atof reads it: leading blanks, a sign, the longest number that follows, 0
		// for text that starts with none.
		float OBJModelLoaderFloat(std::string_view text)
		{
			size_t at = 0;
			while (at < text.size() && OBJModelLoaderBlank(text[at])) ++at;
			bool negative = false;
			// The sign is taken by hand because from_chars does not accept a leading plus.
			if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
			const std::string_view rest = text.substr(at);
			double value = 0.0;
			if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
			{
				// Hexadecimal floats, which from_chars does not take with their prefix.
				value = std::strtod(std::string(rest).c_str(), nullptr);
			}
			else if (std::from_chars(rest.data(), rest.data() + rest.size(), value).ec != std::errc())
			{
				value = 0.0;
			}
			return float(negative ? -value : value);
		}

		// A whole number as atoi reads it; values beyond 32 bits saturate.
		int64_t OBJModelLoaderInt(std::string_view text)
		{
			size_t at = 0;
			while (at < text.size() && OBJModelLoaderBlank(text[at])) ++at;
			bool negative = false;
			if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
			int64_t value = 0;
			for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
			{
				value = value * 10 + (text[at] - '0');
				// Clamping at each digit keeps the value at 2147483648 or below, so the next
				// multiplication by ten fits in 64 bits however long the number is.
				if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
			}
			return negative ? -value : value;
		}

		// The list position an index names: n >= 1 the n-th element, -n the n-th most recent;
		// -1 when it names none.
		int64_t OBJModelLoaderResolve(int64_t index, size_t count)
		{
			// With 8 elements, 1 gives 0, 8 gives 7, -1 gives 7 and -8 gives 0; 0, 9 and -9 give
			// -1.
			if (index >= 1 && uint64_t(index) <= count) return index - 1;
			if (index < 0 && uint64_t(-index) <= count) return int64_t(count) + index;
			return -1;
		}

		// The state of one read. The root has to be set before the first face, which adds meshes
		// to it, and Count has to see the same text as Line, because segment n of the count
		// belongs to the n-th object read.
		class OBJModelLoaderRead
		{
		public:
			std::vector<Vec3> positions;
			std::vector<Vec2> texcoords;
			std::vector<Vec3> normals;
			std::shared_ptr<Model> root;
			std::shared_ptr<Mesh> triangles;
			std::shared_ptr<Mesh> quads;
			// Views into the text being read, replaced on each line; the first is the keyword.
			std::vector<std::string_view> words;
			// Mesh indices of the current face's accepted corners, last corner of the file's line
			// first.
			std::vector<uint32_t> corners;
			// Corners each object's faces add to its triangle and quad meshes, counted ahead so
			// the meshes are sized once: an OBJ file's vertices are most of what a load makes.
			std::vector<std::pair<size_t, size_t>> segments;
			size_t segment = 0;

			// The figures only steer reservations: a count that differs from what Face adds costs
			// memory or a reallocation, not a wrong mesh.
			void Count(std::string_view all)
			{
				// Segment 0 takes the faces that come before the first "o" line.
				segments.assign(1, {0, 0});
				size_t positions = 0;
				for (size_t at = 0; at < all.size();)
				{
					size_t end = at;
					while (end < all.size() && all[end] != '\n' && all[end] != '\r' && all[end] != '\0') ++end;
					size_t c = at;
					while (c < end && OBJModelLoaderBlank(all[c])) ++c;
					// Setting this bit makes an ASCII capital lower case, so O matches as o.
					const char key = c < end ? char(all[c] | 0x20) : '\0';
					// The keyword must be this one letter alone, which keeps "vt" and "vn" from
					// counting as positions.
					const bool word = c + 1 >= end || OBJModelLoaderBlank(all[c + 1]) || all[c + 1] == '#';
					if (key == 'o' && word)
					{
						segments.emplace_back(0, 0);
					}
					else if (key == 'v' && word)
					{
						++positions;
					}
					else if (key == 'f' && word)
					{
						size_t count = 0;
						for (size_t i = c + 1; i < end && all[i] != '#';)
						{
							while (i < end && OBJModelLoaderBlank(all[i])) ++i;
							if (i >= end || all[i] == '#') break;
							++count;
							while (i < end && !OBJModelLoaderBlank(all[i])) ++i;
						}
						// Face stores a new vertex for every corner and shares none, so corners
						// equal vertices: a five-corner face adds 5 to the triangle side.
						if (count == 4) segments.back().second += 4;
						else if (count >= 2) segments.back().first += count;
					}
					at = end + 1;
				}
				this->positions.reserve(positions);
			}

			void Reserve(Mesh& mesh, bool quad) const
			{
				if (segment < segments.size()) mesh.vertices.reserve(quad ? segments[segment].second : segments[segment].first);
			}

			// Runs once a mesh has all its vertices. Letting go of both pointers makes the next
			// face start new meshes, and an object without faces passes through with nothing to
			// do.
			void Finish()
			{
				for (const auto& mesh : {triangles, quads})
				{
					if (!mesh) continue;
					mesh->UpdateBounds();
					mesh->Finalize();
				}
				triangles.reset();
				quads.reset();
			}

			void Line(std::string_view line)
			{
				if (const size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
				words.clear();
				for (size_t at = 0; at < line.size();)
				{
					while (at < line.size() && OBJModelLoaderBlank(line[at])) ++at;
					const size_t start = at;
					while (at < line.size() && !OBJModelLoaderBlank(line[at])) ++at;
					if (at > start) words.push_back(line.substr(start, at - start));
				}
				if (words.empty()) return;
				std::string keyword(words[0]);
				for (char& c : keyword)
				{
					if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
				}
				const size_t arguments = words.size() - 1;
				if (keyword == "v" && arguments >= 3)
					positions.emplace_back(OBJModelLoaderFloat(words[1]), OBJModelLoaderFloat(words[2]), -OBJModelLoaderFloat(words[3]));
				else if (keyword == "vn" && arguments >= 3)
					normals.emplace_back(OBJModelLoaderFloat(words[1]), OBJModelLoaderFloat(words[2]), -OBJModelLoaderFloat(words[3]));
				else if (keyword == "vt" && arguments >= 2)
					texcoords.emplace_back(OBJModelLoaderFloat(words[1]), OBJModelLoaderFloat(words[2]));
				else if (keyword == "f" && arguments >= 2)
					Face();
				else if (keyword == "o")
				{
					Finish();
					++segment;
				}
			}

			void Face()
			{
				const size_t count = words.size() - 1;
				// Only a face of exactly four corners goes to the quad mesh. The mesh is made on
				// first use, so an object without quads gets no empty one.
				const bool quad = count == 4;
				std::shared_ptr<Mesh>& target = quad ? quads : triangles;
				if (!target)
				{
					target = root->AddMesh(quad ? 4 : 3, 0);
					Reserve(*target, quad);
				}
				Mesh& mesh = *target;
				corners.clear();
				// From the last corner back to the first.
				for (size_t w = count; w >= 1; --w)
				{
					const std::string_view corner = words[w];
					const size_t first = corner.find('/');
					// For 7/3/5 the fields are position 7, texture coordinate 3 and normal 5. In
					// 7//5 the middle field is empty, so the texture coordinate keeps its default.
					const size_t second = first == std::string_view::npos ? std::string_view::npos : corner.find('/', first + 1);
					const int64_t p = OBJModelLoaderResolve(OBJModelLoaderInt(corner.substr(0, first)), positions.size());
					// A corner naming an element not read so far is left out and the face goes on
					// with the others. The tests below do the same, all before the vertex is
					// stored, so corners and vertices stay in step.
					if (p < 0) continue;
					Vertex vertex;
					vertex.position = positions[size_t(p)];
					if (first != std::string_view::npos)
					{
						const std::string_view field = corner.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
						if (!field.empty())
						{
							const int64_t t = OBJModelLoaderResolve(OBJModelLoaderInt(field), texcoords.size());
							if (t < 0) continue;
							vertex.texcoords = Vec4(texcoords[size_t(t)].x, texcoords[size_t(t)].y, 0.0f, 0.0f);
						}
					}
					if (second != std::string_view::npos)
					{
						const std::string_view field = corner.substr(second + 1);
						if (!field.empty())
						{
							const int64_t n = OBJModelLoaderResolve(OBJModelLoaderInt(field.substr(0, field.find('/'))), normals.size());
							if (n < 0) continue;
							vertex.normal = normals[size_t(n)];
						}
					}
					vertex.displacement = 1.0f;
					// Taken before the vertex is added, so the size is the index it will get.
					corners.push_back(uint32_t(mesh.vertices.size()));
					mesh.vertices.push_back(vertex);
				}
				if (quad)
				{
					if (corners.size() < 4) return;
					mesh.indices.insert(mesh.indices.end(), {corners[3], corners[2], corners[1], corners[0]});
					return;
				}
				// A fan around the first stored corner: five corners give 0 1 2, 0 2 3 and 0 3 4.
				// Fewer than three give no triangle.
				for (size_t j = 2; j < corners.size(); ++j) mesh.indices.insert(mesh.indices.end(), {corners[0], corners[j - 1], corners[j]});
			}
		};
	}

	OBJModelLoader::OBJModelLoader()
	{
		classname = "OBJModelLoader";
		extensions = {u"obj"};
	}

	OBJModelLoader::~OBJModelLoader() = default;

	bool OBJModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, int32_t)
	{
		// OBJ text has no signature to recognise, so the file name decides, before anything is
		// read.
		if (!stream || ExtractExt(stream->path()).Lower() != u"obj") return false;
		auto asset = std::dynamic_pointer_cast<ModelBase>(object);
		if (!asset) return false;

		// The text from the stream's position on: a memory stream's bytes where they are.
		const uint64_t start = stream->GetPosition();
		const uint64_t size = stream->GetSize() > start ? stream->GetSize() - start : 0;
		std::shared_ptr<Buffer> bytes;
		const char* text = nullptr;
		auto memory = std::dynamic_pointer_cast<BufferStream>(stream);
		if (memory && memory->GetBuffer() && memory->GetBuffer()->GetData() != nullptr)
		{
			// Holding the buffer keeps the bytes alive while the views point into them.
			bytes = memory->GetBuffer();
			text = static_cast<const char*>(bytes->GetData()) + start;
		}
		else
		{
			bytes = CreateBuffer(size);
			if (bytes->GetSize() != size || (size != 0 && stream->Read(bytes->GetData(), size) != size)) return false;
			text = static_cast<const char*>(bytes->GetData());
		}

		OBJModelLoaderRead read;
		read.root = CreateModel(nullptr);
		read.root->isAssetNode = true;
		// From here on the load succeeds: lines with unknown keywords are ignored, and text
		// without faces leaves a model without meshes.
		asset->model = read.root;
		// Lines end at LF, CR or a zero byte, as the stream's line reader ends them.
		const std::string_view all(text, size_t(size));
		read.Count(all);
		for (size_t at = 0; at < all.size();)
		{
			size_t end = at;
			while (end < all.size() && all[end] != '\n' && all[end] != '\r' && all[end] != '\0') ++end;
			read.Line(all.substr(at, end - at));
			// Steps over one line end; the LF after a CR then makes an empty line, which Line
			// ignores.
			at = end + 1;
		}
		// No "o" line follows the last object, so its meshes are completed here.
		read.Finish();
		read.root->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		return true;
	}
}
