/*
 * Turns glTF 2.0 files, text or binary, into textures, materials, animations and meshes. Each Read
 * call makes one GLTFModelLoaderRead, which copies the JSON into plain records and then opens
 * buffers and images as they are needed. The order of its steps matters: ReadNodes checks against
 * the meshes and skins ReadDocument stored, and materials must exist before the primitives that
 * look them up. Faults in the file that cannot be passed over are thrown as GLTFLoadFailure and
 * caught in Read, which prints them and returns false. Load then hands the collected GLTFContent
 * to Build.
 */
#include "GLTFModelLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/Base64.h"
#include "../Files/BufferStream.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Models/Mesh.h"
#include "../Models/ModelBase.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	namespace
	{
		using json = nlohmann::json;
		namespace Messages = LoadersMessages;

		// During Read the throw lands in Read's own catch, which prints the text. An empty text
		// ends the load without a message.
		[[noreturn]] void GLTFModelLoaderFail(const WString& text)
		{
			throw GLTFLoadFailure{text};
		}

		WString GLTFModelLoaderRecord(const char16_t* kind, int64_t index)
		{
			return WString(Messages::GLTFRecordError) + kind + u" " + WString(index);
		}

		[[noreturn]] void GLTFModelLoaderFailRecord(const char16_t* kind, int64_t index, const WString& ending)
		{
			GLTFModelLoaderFail(GLTFModelLoaderRecord(kind, index) + ending);
		}

		// The JSON library keeps a parsed non-negative integer as unsigned; the second test covers
		// a signed one. A number written as 3.0 is a float to the library and so is no index.
		bool GLTFModelLoaderIsIndex(const json& value)
		{
			return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
		}

		// Gives null for a missing member and also for a value that is no object, so lookups can
		// be chained without a type test between them. The pointer leads into the parsed document
		// and ends with it.
		const json* GLTFModelLoaderMember(const json& object, const char* name)
		{
			if (!object.is_object()) return nullptr;
			const auto found = object.find(name);
			return found == object.end() ? nullptr : &*found;
		}

		// Stores a non-negative integer member; other values leave the field as it was.
		template <typename T>
		void GLTFModelLoaderIndex(const json& object, const char* name, T& field)
		{
			const json* value = GLTFModelLoaderMember(object, name);
			if (value == nullptr || !GLTFModelLoaderIsIndex(*value)) return;
			const uint64_t number = value->get<uint64_t>();
			// A larger number is kept as one no check accepts; sums of two such stay below 2^63.
			field = T(std::min<uint64_t>(number, sizeof(T) > 4 ? uint64_t(INT64_MAX) / 4 : uint64_t(INT32_MAX)));
		}

		// Integers are taken as well, so a factor written as 1 counts.
		void GLTFModelLoaderNumber(const json& object, const char* name, float& field)
		{
			const json* value = GLTFModelLoaderMember(object, name);
			if (value != nullptr && value->is_number()) field = value->get<float>();
		}

		void GLTFModelLoaderText(const json& object, const char* name, std::string& field)
		{
			const json* value = GLTFModelLoaderMember(object, name);
			if (value != nullptr && value->is_string()) field = value->get<std::string>();
		}

		// Up to count numbers of an array member into consecutive floats, when it has at least
		// least elements.
		void GLTFModelLoaderFloats(const json& object, const char* name, float* fields, size_t count, size_t least)
		{
			const json* value = GLTFModelLoaderMember(object, name);
			if (value == nullptr || !value->is_array() || value->size() < least) return;
			// A short array fills only the fields it reaches, and an element that is no number
			// leaves its field as it was. The fields must be consecutive floats; callers pass the
			// x of a vector.
			for (size_t i = 0; i < count && i < value->size(); ++i)
			{
				if ((*value)[i].is_number()) fields[i] = (*value)[i].get<float>();
			}
		}

		// A required non-negative integer member.
		int64_t GLTFModelLoaderRequired(const json& object, const char* name, const char16_t* kind, int64_t index)
		{
			// Where GLTFModelLoaderIndex would keep the default, a missing or unfit value here
			// ends the load, with kind and index naming the record in the message.
			const json* value = GLTFModelLoaderMember(object, name);
			if (value == nullptr || !GLTFModelLoaderIsIndex(*value)) GLTFModelLoaderFailRecord(kind, index, WString(Messages::GLTFMemberMissing) + WString(name) + u"\".");
			return int64_t(std::min<uint64_t>(value->get<uint64_t>(), uint64_t(INT64_MAX) / 4));
		}

		// data is a view into storage or into the file's binary chunk, so it lasts only as long as
		// those bytes. opened tells a buffer not yet read from one that was read and is empty.
		struct GLTFModelLoaderBuffer
		{
			int64_t bytelength = 0;
			std::string uri;
			bool opened = false;
			// The bytes the buffer's uri gives, no more than its byteLength.
			std::shared_ptr<const std::string> storage;
			std::string_view data;
		};

		// A bytestride that is absent or 0 means packed elements; Locate then uses the element's
		// own size.
		struct GLTFModelLoaderView
		{
			int64_t buffer = -1;
			int64_t target = -1;
			int64_t bytestride = -1;
			int64_t bytelength = -1;
			int64_t byteoffset = 0;
		};

		// bufferview stays -1 when the file names none, and Locate refuses that for a component
		// type it knows.
		struct GLTFModelLoaderAccessor
		{
			int64_t bufferview = -1;
			int64_t byteoffset = 0;
			int64_t componenttype = -1;
			int64_t count = 0;
			std::string type;
		};

		// texture is filled by the first LoadImage call that succeeds, so materials that use the
		// same image share one texture.
		struct GLTFModelLoaderImage
		{
			int64_t bufferview = -1;
			std::string mimetype;
			std::string uri;
			std::shared_ptr<Texture> texture;
		};

		struct GLTFModelLoaderTexture
		{
			int64_t sampler = -1;
			int64_t source = -1;
		};

		struct GLTFModelLoaderSampler
		{
			int64_t wraps = -1, wrapt = -1, magfilter = -1, minfilter = -1;
		};

		// -1 stands for a member the file does not give: without indices the vertices are taken in
		// order, and without a mode they form triangles. A compressedview other than -1 marks
		// Draco data.
		struct GLTFModelLoaderPrimitive
		{
			int64_t indices = -1;
			int64_t mode = -1;
			int64_t material = -1;
			std::map<std::string, int64_t> attributes;
			int64_t compressedview = -1;
			std::map<std::string, int64_t> compressedattributes;
		};

		struct GLTFModelLoaderMesh
		{
			std::string name;
			std::vector<GLTFModelLoaderPrimitive> primitives;
		};

		// A channel without a target keeps node at -1, which makes ReadChannel refuse it.
		struct GLTFModelLoaderChannelRecord
		{
			int64_t sampler = -1;
			int64_t node = -1;
			std::string path;
		};

		struct GLTFModelLoaderAnimationRecord
		{
			std::string name;
			std::vector<GLTFModelLoaderChannelRecord> channels;
			// Input and output accessors.
			std::vector<std::pair<int64_t, int64_t>> samplers;
		};

		// An accessor checked against its view and buffer, ready to be walked.
		struct GLTFModelLoaderSpan
		{
			// Points at element 0 inside the buffer's bytes and owns nothing. It is set only when
			// known is true.
			const uint8_t* data = nullptr;
			int64_t count = 0;
			int64_t stride = 0;
			int32_t components = 0;
			int32_t componenttype = 0;
			// False for a component type no reader knows.
			bool known = false;
		};

		// 0 covers matrices and unknown names alike. Locate fails on it, and handles the MAT4 case
		// before asking here.
		int32_t GLTFModelLoaderComponents(const std::string& type)
		{
			if (type == "SCALAR") return 1;
			if (type == "VEC2") return 2;
			if (type == "VEC3") return 3;
			if (type == "VEC4") return 4;
			return 0;
		}

		// Bytes for one component of the OpenGL type codes that glTF uses. 0 marks an unknown
		// code, which Locate turns into a span with known false.
		int32_t GLTFModelLoaderComponentSize(int64_t type)
		{
			switch (type)
			{
			case 5120:
			case 5121: return 1;
			case 5122:
			case 5123: return 2;
			case 5124:
			case 5125:
			case 5126: return 4;
			default: return 0;
			}
		}

		// Element i's components as floats (integers normalised by their type alone; 32-bit
		// integers give none) and as integers (floats give none). Absent components read 0.
		void GLTFModelLoaderDecode(const GLTFModelLoaderSpan& span, int64_t i, float (&f)[4], int64_t (&n)[4])
		{
			// The span must come from Locate and i must be below its count, since nothing is
			// checked here. The outputs hold four components, so a span located as a matrix must
			// not be passed in. Elements may lie unaligned, hence the memcpy calls.
			const uint8_t* at = span.data + i * span.stride;
			f[0] = f[1] = f[2] = f[3] = 0.0f;
			n[0] = n[1] = n[2] = n[3] = 0;
			const int32_t components = span.components;
			// One switch per element: the type is the same for every component.
			switch (span.componenttype)
			{
			case 5126:
				// Floats are copied as they are, without clamping, and n stays 0. That is why
				// BuildPrimitive refuses float accessors for indices.
				std::memcpy(f, at, 4 * size_t(components));
				break;
			case 5120:
				for (int32_t c = 0; c < components; ++c)
				{
					n[c] = int8_t(at[c]);
					// The signed range is lopsided: 127 gives 1, but -128 / 127 is just below -1
					// and is pulled back to it.
					f[c] = std::max(float(n[c]) / 127.0f, -1.0f);
				}
				break;
			case 5121:
				for (int32_t c = 0; c < components; ++c)
				{
					n[c] = at[c];
					f[c] = float(n[c]) / 255.0f;
				}
				break;
			case 5122:
				for (int32_t c = 0; c < components; ++c)
				{
					int16_t v;
					std::memcpy(&v, at + 2 * c, 2);
					n[c] = v;
					f[c] = std::max(float(v) / 32767.0f, -1.0f);
				}
				break;
			case 5123:
				for (int32_t c = 0; c < components; ++c)
				{
					uint16_t v;
					std::memcpy(&v, at + 2 * c, 2);
					n[c] = v;
					f[c] = float(v) / 65535.0f;
				}
				break;
			case 5124:
				for (int32_t c = 0; c < components; ++c)
				{
					int32_t v;
					std::memcpy(&v, at + 4 * c, 4);
					// Only n is set. Readers that need floats, such as ReadChannel, must turn
					// 32-bit integers away themselves.
					n[c] = v;
				}
				break;
			default:
				for (int32_t c = 0; c < components; ++c)
				{
					uint32_t v;
					std::memcpy(&v, at + 4 * c, 4);
					n[c] = v;
				}
				break;
			}
		}

		// "%xx" sequences become their byte; a malformed one stays as it is.
		std::string GLTFModelLoaderPercentDecode(const std::string& text)
		{
			std::string result;
			result.reserve(text.size());
			auto hex = [](char c) -> int {
				if (c >= '0' && c <= '9') return c - '0';
				if (c >= 'a' && c <= 'f') return c - 'a' + 10;
				if (c >= 'A' && c <= 'F') return c - 'A' + 10;
				return -1;
			};
			for (size_t i = 0; i < text.size(); ++i)
			{
				// "a%20b" becomes "a b", while "%2" at the end or "%zz" is copied as it stands.
				// Decoded characters are not looked at again, so "%2541" gives "%41".
				if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0)
				{
					result += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
					i += 2;
				}
				else result += text[i];
			}
			return result;
		}

		bool GLTFModelLoaderStartsWith(const std::string& text, std::string_view prefix)
		{
			return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
		}

		// The two data prefixes accepted for buffers. They are compared exactly, case included,
		// and BufferData ends the load for any other data uri.
		constexpr std::string_view GLTFModelLoaderOctetStream = "data:application/octet-stream;base64,";
		constexpr std::string_view GLTFModelLoaderGLTFBuffer = "data:application/gltf-buffer;base64,";

		// One load: the document, the bytes of the file and of its buffers, and what was made.
		class GLTFModelLoaderRead
		{
		public:
			GLTFModelLoader& loader;
			ModelBase& asset;
			GLTFContent& content;
			int32_t flags;
			// The model's folder, against which its uris resolve; empty for a stream without a path.
			WString folder;
			// Holds the whole file. text, binarychunk and the data of buffers without a uri are
			// views into it, so it must not change once ReadContainer has returned.
			std::string file;
			std::string_view text;
			bool binary = false;
			std::string_view binarychunk;
			// Buffer files by absolute path, opened once per load.
			std::map<WString, std::shared_ptr<const std::string>> files;

			// A record's position is the number other records name it by. A malformed entry must
			// therefore still take its place or end the load; animations may skip one, as no other
			// record names an animation.
			std::vector<GLTFModelLoaderBuffer> buffers;
			std::vector<GLTFModelLoaderView> views;
			std::vector<GLTFModelLoaderAccessor> accessors;
			std::vector<GLTFModelLoaderImage> images;
			std::vector<GLTFModelLoaderTexture> textures;
			std::vector<GLTFModelLoaderSampler> samplers;
			std::vector<GLTFMaterialRecord> materials;
			std::vector<GLTFModelLoaderMesh> meshes;
			// Each skin's inverse bind matrix accessor, -1 for none.
			std::vector<int64_t> skinaccessors;
			std::vector<GLTFModelLoaderAnimationRecord> animations;

			GLTFModelLoaderRead(GLTFModelLoader& loader, ModelBase& asset, GLTFContent& content, int32_t flags) : loader(loader), asset(asset), content(content), flags(flags) {}

			// False for data that is no glTF file, without a message.
			bool ReadContainer(Stream& stream);
			void ReadDocument(const json& root);
			void ReadMaterial(const json& entry, GLTFMaterialRecord& material);
			void ReadNodes(const json& root);
			WString ResolveUri(const std::string& uri) const;
			std::string_view BufferData(int64_t index);
			// matrices lets a MAT4 accessor through, as sixteen components: only readers that
			// copy whole elements ask for it.
			GLTFModelLoaderSpan Locate(int64_t accessor, const char16_t* user, int64_t userindex, bool matrices = false);
			std::shared_ptr<Texture> LoadImage(int64_t index, int32_t imageflags);
			void CreateMaterials();
			GLTFPrimitiveData BuildPrimitive(const GLTFModelLoaderPrimitive& primitive, int64_t meshindex);
			void ReadSkinMatrices();
			void ReadAnimations();
			// The channel's keys; false, after its message, when the channel adds nothing.
			bool ReadChannel(const GLTFModelLoaderAnimationRecord& record, int64_t animation, int64_t index, GLTFAnimation& target, GLTFChannel& channel);
		};

		// Reads the stream from its start, wherever it stood, and tells the binary form by its
		// first four bytes. On success text holds the JSON, and for the binary form binarychunk
		// holds the data after it.
		bool GLTFModelLoaderRead::ReadContainer(Stream& stream)
		{
			const uint64_t size = stream.GetSize();
			if (size <= 4) return false;
			stream.Seek(0);
			file.resize(size);
			if (stream.Read(file.data(), size) != size) return false;
			auto u32 = [&](uint64_t at) {
				uint32_t value;
				std::memcpy(&value, file.data() + at, 4);
				return value;
			};
			if (file.compare(0, 4, "glTF") == 0)
			{
				// A 12-byte file header comes first, then each chunk has 4 bytes of length, 4 of
				// type and its data. The JSON chunk's length is thus at 12, its type at 16 and its
				// text at 20.
				if (size <= 20) return false;
				const uint64_t length = u32(12);
				// The length was widened to 64 bits, so adding 20 cannot wrap round.
				if (length == 0 || size < length + 20 || u32(16) != 0x4E4F534Au) return false;
				text = std::string_view(file).substr(20, length);
				// The binary chunk must come straight after the JSON. With 100 bytes of JSON its
				// header is at 120 and its data at 128.
				const uint64_t next = 20 + length;
				if (size < next + 8 || u32(next + 4) != 0x004E4942u) GLTFModelLoaderFail(Messages::GLTFBinaryChunkMissing);
				const uint64_t start = next + 8;
				// A stated length that runs past the file is cut to the bytes there are. A view
				// that reaches beyond them is refused when it is used.
				binarychunk = std::string_view(file).substr(start, std::min<uint64_t>(u32(next), size - start));
				binary = true;
				return true;
			}
			// The first character other than white space must open an object: a byte-order mark
			// does not.
			for (const char c : file)
			{
				if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
				if (c != '{') return false;
				text = file;
				return true;
			}
			return false;
		}

		// The decoded name is tried first, then the uri as written, for a file whose real name
		// contains a percent sequence. When neither exists the decoded path is returned, so the
		// failed opening that follows has a name to report.
		WString GLTFModelLoaderRead::ResolveUri(const std::string& uri) const
		{
			auto place = [&](const std::string& name) {
				WString path = Utf8ToUtf16(name);
				if (!folder.empty() && !IsAbsolutePath(path)) path = folder + u"/" + path;
				return path;
			};
			const WString decoded = place(GLTFModelLoaderPercentDecode(uri));
			if (FileType(decoded) == FILETYPE_FILE) return decoded;
			const WString raw = place(uri);
			return FileType(raw) == FILETYPE_FILE ? raw : decoded;
		}

		// Opens a buffer at its first use and returns the same view after that, so a buffer that
		// nothing reads is not opened and its file may be missing. The result can be shorter than
		// byteLength; callers compare their view with the real size.
		std::string_view GLTFModelLoaderRead::BufferData(int64_t index)
		{
			if (index < 0 || uint64_t(index) >= buffers.size()) GLTFModelLoaderFail(WString(Messages::GLTFRecordError) + u"buffer view" + Messages::GLTFNamesNoSuch + u"buffer " + WString(index) + u".");
			auto& buffer = buffers[size_t(index)];
			if (buffer.opened) return buffer.data;
			const std::string& uri = buffer.uri;
			const uint64_t limit = uint64_t(buffer.bytelength);
			if (uri.empty())
			{
				// Only the binary form has bytes for a buffer without a uri.
				if (!binary) GLTFModelLoaderFailRecord(u"buffer", index, Messages::GLTFNoData);
				buffer.data = binarychunk.substr(0, std::min<uint64_t>(limit, binarychunk.size()));
			}
			else if (GLTFModelLoaderStartsWith(uri, "data:"))
			{
				std::string_view payload;
				if (GLTFModelLoaderStartsWith(uri, GLTFModelLoaderOctetStream)) payload = std::string_view(uri).substr(GLTFModelLoaderOctetStream.size());
				else if (GLTFModelLoaderStartsWith(uri, GLTFModelLoaderGLTFBuffer)) payload = std::string_view(uri).substr(GLTFModelLoaderGLTFBuffer.size());
				else GLTFModelLoaderFailRecord(u"buffer", index, Messages::GLTFUnsupportedUri);
				auto bytes = std::make_shared<std::string>(Base64Decode(std::string(payload)));
				if (bytes->size() > limit) bytes->resize(limit);
				buffer.storage = bytes;
				buffer.data = *bytes;
			}
			else
			{
				const WString path = ResolveUri(uri);
				// Two spellings of one path lead to the same key, so the file is opened once.
				const WString key = RealPath(path);
				auto cached = files.find(key);
				if (cached == files.end())
				{
					auto stream = ReadFile(path, LOAD_QUIET);
					if (stream == nullptr) GLTFModelLoaderFailRecord(u"buffer", index, WString(Messages::GLTFCannotOpen) + path + u"\".");
					// No more than the buffer may use: a file cannot be made to hold more than it has.
					auto bytes = std::make_shared<std::string>();
					bytes->resize(std::min<uint64_t>(stream->GetSize(), limit));
					// Read returns how many bytes it delivered, so a short read shrinks the string
					// to what really arrived.
					bytes->resize(stream->Read(bytes->data(), bytes->size()));
					cached = files.emplace(key, bytes).first;
				}
				buffer.storage = cached->second;
				buffer.data = std::string_view(*buffer.storage).substr(0, std::min<uint64_t>(limit, buffer.storage->size()));
			}
			buffer.opened = true;
			return buffer.data;
		}

		// Gives a span whose elements all lie inside their view and buffer, so callers can walk it
		// without further checks. user and userindex name the record that asked, for the message.
		// A bad index or range ends the load, but an unknown component type only returns known as
		// false and leaves the choice to the caller.
		GLTFModelLoaderSpan GLTFModelLoaderRead::Locate(int64_t index, const char16_t* user, int64_t userindex, bool matrices)
		{
			if (index < 0 || uint64_t(index) >= accessors.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(user, userindex) + Messages::GLTFNamesNoSuch + u"accessor " + WString(index) + u".");
			const auto& accessor = accessors[size_t(index)];
			GLTFModelLoaderSpan span;
			span.components = matrices && accessor.type == "MAT4" ? 16 : GLTFModelLoaderComponents(accessor.type);
			if (span.components == 0) GLTFModelLoaderFailRecord(u"accessor", index, Messages::GLTFUnsupportedType);
			const int32_t size = GLTFModelLoaderComponentSize(accessor.componenttype);
			if (size == 0) return span;
			span.known = true;
			span.componenttype = int32_t(accessor.componenttype);
			if (accessor.bufferview < 0 || uint64_t(accessor.bufferview) >= views.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"accessor", index) + Messages::GLTFNamesNoSuch + u"buffer view " + WString(accessor.bufferview) + u".");
			const auto& view = views[size_t(accessor.bufferview)];
			const std::string_view data = BufferData(view.buffer);
			// Every quantity is below 2^63 and each step keeps within what was checked before it.
			if (uint64_t(view.byteoffset) > data.size() || uint64_t(view.bytelength) > data.size() - uint64_t(view.byteoffset)) GLTFModelLoaderFailRecord(u"buffer view", accessor.bufferview, Messages::GLTFPastBuffer);
			const int64_t element = int64_t(size) * span.components;
			// A longer stride serves interleaved attributes: a position of three floats takes 12
			// bytes but may repeat every 32. A stride below the element's size would make elements
			// overlap and is refused.
			span.stride = view.bytestride > 0 ? view.bytestride : element;
			if (span.stride < element) GLTFModelLoaderFailRecord(u"buffer view", accessor.bufferview, Messages::GLTFStrideTooShort);
			span.count = accessor.count;
			if (span.count > 0)
			{
				// The last element needs only its own bytes, not a full stride. Ten elements of 12
				// bytes at stride 32 need 9 * 32 + 12 = 300 bytes, and a view of 300 passes
				// because (300 - 12) / 32 is 9. Dividing, where a product of count and stride
				// could overflow, keeps the test exact for huge counts.
				if (accessor.byteoffset > view.bytelength || view.bytelength - accessor.byteoffset < element || uint64_t(span.count - 1) > uint64_t(view.bytelength - accessor.byteoffset - element) / uint64_t(span.stride))
					GLTFModelLoaderFailRecord(u"accessor", index, Messages::GLTFPastBufferView);
			}
			span.data = reinterpret_cast<const uint8_t*>(data.data()) + view.byteoffset + accessor.byteoffset;
			return span;
		}

		// Copies the document into records and follows none of the indices, since a record may
		// name one from an array read later. Range checks wait until an index is used or until
		// ReadNodes.
		void GLTFModelLoaderRead::ReadDocument(const json& root)
		{
			// A required extension other than these three is reported, but the load goes on
			// without it.
			if (const json* required = GLTFModelLoaderMember(root, "extensionsRequired"); required != nullptr && required->is_array())
			{
				for (const auto& name : *required)
				{
					if (!name.is_string()) continue;
					const std::string text = name.get<std::string>();
					if (text == "KHR_texture_transform" || text == "MSFT_texture_dds" || text == "KHR_materials_pbrSpecularGlossiness") continue;
					Print(WString(Messages::GLTFExtensionRequired) + Utf8ToUtf16(text) + Messages::GLTFExtensionNotSupported);
				}
			}
			// The pointer is not tested because Read has already found a version inside this
			// member. ReadDocument must not be called on a root that has not passed that check.
			const json& info = *GLTFModelLoaderMember(root, "asset");
			GLTFModelLoaderText(info, "copyright", content.copyright);
			GLTFModelLoaderText(info, "generator", content.generator);
			GLTFModelLoaderIndex(root, "scene", content.scene);

			// Calls read for the elements of a top-level array in file order, with their number. A
			// member that is missing or no array counts as an empty list.
			auto each = [&](const char* name, auto&& read) {
				const json* list = GLTFModelLoaderMember(root, name);
				if (list == nullptr || !list->is_array()) return;
				int64_t index = 0;
				for (const auto& entry : *list) read(entry, index++);
			};
			each("skins", [&](const json& entry, int64_t) {
				// The new entry starts at -1 and is overwritten only by a valid index. One entry
				// is added here and one to content.skins for each skin, so ReadSkinMatrices can
				// use one number for both.
				GLTFModelLoaderIndex(entry, "inverseBindMatrices", skinaccessors.emplace_back(-1));
				auto& joints = content.skins.emplace_back();
				const json* list = GLTFModelLoaderMember(entry, "joints");
				if (list == nullptr || !list->is_array()) return;
				// An unfit joint is kept as -1 so that the joints after it keep their places;
				// ReadNodes then refuses it.
				for (const auto& joint : *list) joints.push_back(GLTFModelLoaderIsIndex(joint) ? int32_t(std::min<uint64_t>(joint.get<uint64_t>(), INT32_MAX)) : -1);
			});
			each("animations", [&](const json& entry, int64_t index) {
				// Such an entry gets no record, although index still counts it, so messages
				// printed here follow the file's numbering.
				if (!entry.is_object()) return;
				auto& animation = animations.emplace_back();
				GLTFModelLoaderText(entry, "name", animation.name);
				if (const json* list = GLTFModelLoaderMember(entry, "channels"); list != nullptr && list->is_array())
				{
					for (const auto& item : *list)
					{
						if (!item.is_object()) continue;
						GLTFModelLoaderChannelRecord channel;
						// Anything but an index names no sampler, and the check on use says so.
						if (const json* sampler = GLTFModelLoaderMember(item, "sampler"); sampler != nullptr && sampler->is_number()) channel.sampler = GLTFModelLoaderIsIndex(*sampler) ? int64_t(std::min<uint64_t>(sampler->get<uint64_t>(), INT32_MAX)) : INT32_MAX;
						if (const json* target = GLTFModelLoaderMember(item, "target"); target != nullptr && target->is_object())
						{
							channel.node = GLTFModelLoaderRequired(*target, "node", u"animation", index);
							const json* path = GLTFModelLoaderMember(*target, "path");
							if (path == nullptr || !path->is_string()) GLTFModelLoaderFailRecord(u"animation", index, WString(Messages::GLTFMemberMissing) + u"path\".");
							channel.path = path->get<std::string>();
						}
						animation.channels.push_back(std::move(channel));
					}
				}
				if (const json* list = GLTFModelLoaderMember(entry, "samplers"); list != nullptr && list->is_array())
				{
					for (const auto& item : *list)
					{
						// Added before the type test, so that the numbers channels use still
						// match. A pair left at -1 is refused by ReadChannel.
						auto& sampler = animation.samplers.emplace_back(-1, -1);
						if (!item.is_object()) continue;
						sampler.first = GLTFModelLoaderRequired(item, "input", u"animation", index);
						sampler.second = GLTFModelLoaderRequired(item, "output", u"animation", index);
					}
				}
			});
			content.animations = int32_t(std::min<size_t>(animations.size(), INT32_MAX));
			each("samplers", [&](const json& entry, int64_t) {
				auto& sampler = samplers.emplace_back();
				GLTFModelLoaderIndex(entry, "wrapS", sampler.wraps);
				GLTFModelLoaderIndex(entry, "wrapT", sampler.wrapt);
				GLTFModelLoaderIndex(entry, "minFilter", sampler.minfilter);
				GLTFModelLoaderIndex(entry, "magFilter", sampler.magfilter);
			});
			each("images", [&](const json& entry, int64_t) {
				auto& image = images.emplace_back();
				GLTFModelLoaderIndex(entry, "bufferView", image.bufferview);
				GLTFModelLoaderText(entry, "mimeType", image.mimetype);
				GLTFModelLoaderText(entry, "uri", image.uri);
			});
			each("textures", [&](const json& entry, int64_t) {
				auto& texture = textures.emplace_back();
				GLTFModelLoaderIndex(entry, "source", texture.source);
				GLTFModelLoaderIndex(entry, "sampler", texture.sampler);
				// The DDS form is preferred where the file offers one.
				const json* dds = GLTFModelLoaderMember(entry, "extensions");
				if (dds != nullptr) dds = GLTFModelLoaderMember(*dds, "MSFT_texture_dds");
				if (dds != nullptr) GLTFModelLoaderIndex(*dds, "source", texture.source);
			});
			each("materials", [&](const json& entry, int64_t) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFMaterialNotObject);
				ReadMaterial(entry, materials.emplace_back());
			});
			each("scenes", [&](const json& entry, int64_t) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFSceneNotObject);
				auto& roots = content.scenes.emplace_back();
				if (const json* list = GLTFModelLoaderMember(entry, "nodes"); list != nullptr && list->is_array())
				{
					for (const auto& node : *list) roots.push_back(GLTFModelLoaderIsIndex(node) ? int32_t(std::min<uint64_t>(node.get<uint64_t>(), INT32_MAX)) : -1);
				}
			});
			each("buffers", [&](const json& entry, int64_t index) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFBufferNotObject);
				auto& buffer = buffers.emplace_back();
				buffer.bytelength = GLTFModelLoaderRequired(entry, "byteLength", u"buffer", index);
				GLTFModelLoaderText(entry, "uri", buffer.uri);
			});
			each("bufferViews", [&](const json& entry, int64_t index) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFBufferViewNotObject);
				auto& view = views.emplace_back();
				view.buffer = GLTFModelLoaderRequired(entry, "buffer", u"buffer view", index);
				view.bytelength = GLTFModelLoaderRequired(entry, "byteLength", u"buffer view", index);
				GLTFModelLoaderIndex(entry, "byteOffset", view.byteoffset);
				GLTFModelLoaderIndex(entry, "target", view.target);
				GLTFModelLoaderIndex(entry, "byteStride", view.bytestride);
			});
			each("accessors", [&](const json& entry, int64_t index) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFAccessorNotObject);
				auto& accessor = accessors.emplace_back();
				GLTFModelLoaderIndex(entry, "bufferView", accessor.bufferview);
				GLTFModelLoaderIndex(entry, "byteOffset", accessor.byteoffset);
				accessor.componenttype = GLTFModelLoaderRequired(entry, "componentType", u"accessor", index);
				accessor.count = GLTFModelLoaderRequired(entry, "count", u"accessor", index);
				const json* type = GLTFModelLoaderMember(entry, "type");
				if (type == nullptr || !type->is_string()) GLTFModelLoaderFailRecord(u"accessor", index, WString(Messages::GLTFMemberMissing) + u"type\".");
				accessor.type = type->get<std::string>();
			});
			each("meshes", [&](const json& entry, int64_t) {
				if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFMeshNotObject);
				auto& mesh = meshes.emplace_back();
				GLTFModelLoaderText(entry, "name", mesh.name);
				const json* list = GLTFModelLoaderMember(entry, "primitives");
				if (list == nullptr || !list->is_array()) return;
				for (const auto& item : *list)
				{
					// Added before its members are looked at, so an entry that is no object
					// becomes a primitive without attributes and yields no vertices.
					auto& primitive = mesh.primitives.emplace_back();
					if (const json* attributes = GLTFModelLoaderMember(item, "attributes"); attributes != nullptr && attributes->is_object())
					{
						for (const auto& [name, value] : attributes->items())
						{
							// Anything but an index names no accessor, and the check on use says so.
							primitive.attributes[name] = GLTFModelLoaderIsIndex(value) ? int64_t(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX)) : INT64_MAX;
						}
					}
					GLTFModelLoaderIndex(item, "indices", primitive.indices);
					GLTFModelLoaderIndex(item, "mode", primitive.mode);
					GLTFModelLoaderIndex(item, "material", primitive.material);
					const json* compressed = GLTFModelLoaderMember(item, "extensions");
					if (compressed != nullptr) compressed = GLTFModelLoaderMember(*compressed, "KHR_draco_mesh_compression");
					if (compressed != nullptr && compressed->is_object())
					{
						const json* view = GLTFModelLoaderMember(*compressed, "bufferView");
						const json* attributes = GLTFModelLoaderMember(*compressed, "attributes");
						// The empty text makes Read return false without printing anything.
						if (view == nullptr || !GLTFModelLoaderIsIndex(*view) || attributes == nullptr || !attributes->is_object()) GLTFModelLoaderFail(WString());
						primitive.compressedview = int64_t(std::min<uint64_t>(view->get<uint64_t>(), INT32_MAX));
						for (const char* name : {"POSITION", "NORMAL", "TEXCOORD_0", "INDICES", "TANGENT", "COLOR_0", "JOINTS_0", "WEIGHTS_0"})
						{
							const json* value = GLTFModelLoaderMember(*attributes, name);
							if (value != nullptr && value->is_number()) primitive.compressedattributes[name] = value->get<int64_t>();
						}
					}
				}
			});
		}

		// Must run after ReadDocument, whose meshes, skins and scenes it checks against. Nodes are
		// copied first and checked afterwards, because a child may stand later in the file than
		// its parent.
		void GLTFModelLoaderRead::ReadNodes(const json& root)
		{
			const json* list = GLTFModelLoaderMember(root, "nodes");
			if (list != nullptr && list->is_array())
			{
				for (const auto& entry : *list)
				{
					if (!entry.is_object()) GLTFModelLoaderFail(Messages::GLTFNodeNotObject);
					auto& node = content.nodes.emplace_back();
					GLTFModelLoaderIndex(entry, "mesh", node.mesh);
					GLTFModelLoaderIndex(entry, "skin", node.skin);
					GLTFModelLoaderText(entry, "name", node.name);
					if (const json* children = GLTFModelLoaderMember(entry, "children"); children != nullptr && children->is_array())
					{
						for (const auto& child : *children) node.children.push_back(GLTFModelLoaderIsIndex(child) ? int32_t(std::min<uint64_t>(child.get<uint64_t>(), INT32_MAX)) : -1);
					}
					// The flag tells that the file gave the member, whatever the array holds: an
					// empty array sets it and leaves the field's default numbers. The count relies
					// on the vector's components lying side by side.
					auto numbers = [&](const char* name, float* fields, size_t count, bool& has) {
						const json* value = GLTFModelLoaderMember(entry, name);
						if (value == nullptr || !value->is_array()) return;
						has = true;
						GLTFModelLoaderFloats(entry, name, fields, count, 0);
					};
					numbers("rotation", &node.rotation.x, 4, node.hasrotation);
					numbers("scale", &node.scale.x, 3, node.hasscale);
					numbers("translation", &node.translation.x, 3, node.hastranslation);
					numbers("matrix", node.matrix, 16, node.hasmatrix);
				}
			}
			// Every reference checked once here, so the hierarchy can follow them.
			const int64_t nodecount = int64_t(content.nodes.size());
			for (size_t n = 0; n < content.nodes.size(); ++n)
			{
				const auto& node = content.nodes[n];
				// -1 means no mesh. Indices too large for the field were capped at INT32_MAX when
				// read, so they fail here instead of wrapping to a valid number.
				if (node.mesh != -1 && uint64_t(node.mesh) >= meshes.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"node", int64_t(n)) + Messages::GLTFNamesNoSuch + u"mesh " + WString(node.mesh) + u".");
				if (node.skin != -1 && uint64_t(node.skin) >= content.skins.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"node", int64_t(n)) + Messages::GLTFNamesNoSuch + u"skin " + WString(node.skin) + u".");
				for (const int32_t child : node.children)
				{
					if (child < 0 || child >= nodecount) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"node", int64_t(n)) + Messages::GLTFNamesNoSuch + u"node " + WString(child) + u".");
				}
			}
			for (size_t s = 0; s < content.skins.size(); ++s)
			{
				for (const int32_t joint : content.skins[s])
				{
					if (joint < 0 || joint >= nodecount) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"skin", int64_t(s)) + Messages::GLTFNamesNoSuch + u"node " + WString(joint) + u".");
				}
			}
			for (size_t s = 0; s < content.scenes.size(); ++s)
			{
				for (const int32_t node : content.scenes[s])
				{
					if (node < 0 || node >= nodecount) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"scene", int64_t(s)) + Messages::GLTFNamesNoSuch + u"node " + WString(node) + u".");
				}
			}
			// A file without scenes passes whatever its scene member says, since there is nothing
			// to choose from.
			if (!content.scenes.empty() && uint64_t(content.scene) >= content.scenes.size()) GLTFModelLoaderFail(WString(Messages::GLTFRecordError) + u"file" + Messages::GLTFNamesNoSuch + u"scene " + WString(content.scene) + u".");
		}

		// A skin whose matrices have the wrong shape, count or type is reported and keeps an empty
		// list, and the load goes on. An accessor that runs past its view still ends the load,
		// through Locate.
		void GLTFModelLoaderRead::ReadSkinMatrices()
		{
			content.skinmatrices.resize(content.skins.size());
			for (size_t s = 0; s < content.skins.size(); ++s)
			{
				const int64_t index = skinaccessors[s];
				if (index == -1) continue;
				if (uint64_t(index) >= accessors.size())
				{
					Print(GLTFModelLoaderRecord(u"skin", int64_t(s)) + Messages::GLTFNamesNoSuch + u"accessor " + WString(index) + u".");
					continue;
				}
				const auto& accessor = accessors[size_t(index)];
				if (accessor.type != "MAT4")
				{
					Print(Messages::GLTFInverseBindNotMat4);
					continue;
				}
				// There must be one matrix for each joint, in the same order, so a skin with 20
				// joints needs an accessor with a count of 20.
				if (accessor.count != int64_t(content.skins[s].size()))
				{
					Print(Messages::GLTFInverseBindCount);
					continue;
				}
				if (accessor.componenttype != 5126)
				{
					Print(WString(Messages::GLTFInverseBindComponentType) + WString(accessor.componenttype) + u").");
					continue;
				}
				// The final argument lets the MAT4 type through. The elements are then copied
				// whole, because GLTFModelLoaderDecode has room for four components only.
				const GLTFModelLoaderSpan span = Locate(index, u"skin", int64_t(s), true);
				auto& matrices = content.skinmatrices[s];
				matrices.resize(size_t(accessor.count));
				for (int64_t m = 0; m < accessor.count; ++m)
				{
					float values[16];
					std::memcpy(values, span.data + m * span.stride, sizeof(values));
					matrices[size_t(m)] = GLTFMirroredMatrix(values);
				}
			}
		}

		// Fills channel for the caller, who drops it when the result is false. target is changed
		// directly: its duration and frame count grow as soon as the times are read, before the
		// values are checked.
		bool GLTFModelLoaderRead::ReadChannel(const GLTFModelLoaderAnimationRecord& record, int64_t animation, int64_t index, GLTFAnimation& target, GLTFChannel& channel)
		{
			const auto& source = record.channels[size_t(index)];
			const WString where = GLTFModelLoaderRecord(u"animation", animation) + u" channel " + WString(index);
			if (source.sampler < 0 || uint64_t(source.sampler) >= record.samplers.size())
			{
				Print(where + Messages::GLTFNamesNoSuch + u"sampler " + WString(source.sampler) + u".");
				return false;
			}
			if (source.node < 0 || uint64_t(source.node) >= content.nodes.size())
			{
				Print(where + Messages::GLTFNamesNoSuch + u"node " + WString(source.node) + u".");
				return false;
			}
			channel.node = int32_t(source.node);
			if (source.path == "rotation") channel.path = GLTF_PATH_ROTATION;
			else if (source.path == "translation") channel.path = GLTF_PATH_TRANSLATION;
			else if (source.path == "scale") channel.path = GLTF_PATH_SCALE;
			else
			{
				Warn(WString(Messages::GLTFUnsupportedAnimationType) + Utf8ToUtf16(source.path) + u"\"");
				return false;
			}
			const auto [input, output] = record.samplers[size_t(source.sampler)];
			// Checked here so that an accessor number out of range costs only this channel; the
			// same fault found by Locate would end the whole load.
			for (const int64_t accessor : {input, output})
			{
				if (accessor < 0 || uint64_t(accessor) >= accessors.size())
				{
					Print(where + Messages::GLTFNamesNoSuch + u"accessor " + WString(accessor) + u".");
					return false;
				}
			}

			if (accessors[size_t(input)].type != "SCALAR")
			{
				Print(Messages::GLTFKeyframeTimesNotScalar);
				return false;
			}
			const GLTFModelLoaderSpan times = Locate(input, u"animation", animation);
			// Times in another format leave the list empty. A channel that has values then fails
			// the count comparison at the end.
			if (times.known && times.componenttype == 5126)
			{
				// Locate has tied the count to bytes that are present, so a made-up count cannot
				// cause a huge allocation here.
				channel.times.resize(size_t(times.count));
				for (int64_t i = 0; i < times.count; ++i)
				{
					float time;
					std::memcpy(&time, times.data + i * times.stride, 4);
					// Keys are ordered by time: a time that is no number cannot take part.
					if (!std::isfinite(time)) time = 0.0f;
					target.duration = std::max(target.duration, time);
					channel.times[size_t(i)] = time;
				}
			}
			else Print(WString(Messages::GLTFKeyframeTimeComponentType) + WString(accessors[size_t(input)].componenttype) + u")");
			// Holds the largest number of keys among the channels read so far, not a frame rate or
			// a length in seconds.
			target.frames = int32_t(std::max<int64_t>(target.frames, int64_t(channel.times.size())));

			const std::string& type = accessors[size_t(output)].type;
			if (channel.path == GLTF_PATH_ROTATION && type != "VEC4")
			{
				Print(WString(Messages::GLTFRotationAccessorType) + Utf8ToUtf16(type) + u"\"");
				return false;
			}
			if (channel.path != GLTF_PATH_ROTATION && type != "VEC3")
			{
				Print(WString(Messages::GLTFAccessorTypeFor) + Utf8ToUtf16(source.path) + u" \"" + Utf8ToUtf16(type) + u"\"");
				return false;
			}
			const GLTFModelLoaderSpan values = Locate(output, u"animation", animation);
			// 32-bit integers are grouped with the unknown types because GLTFModelLoaderDecode
			// gives no floats for them.
			const int64_t componenttype = accessors[size_t(output)].componenttype;
			if (!values.known || componenttype == 5124 || componenttype == 5125)
			{
				// Every element is skipped; the text is printed once for the channel.
				Print(WString(Messages::GLTFKeyComponentType) + WString(componenttype) + u")");
			}
			else
			{
				channel.values.resize(size_t(values.count));
				for (int64_t i = 0; i < values.count; ++i)
				{
					float f[4];
					int64_t n[4];
					GLTFModelLoaderDecode(values, i, f, n);
					// For a VEC3 the fourth number is 0. The values stay as the file has them: X
					// is not negated here, as it is for positions in BuildPrimitive.
					channel.values[size_t(i)] = Vec4(f[0], f[1], f[2], f[3]);
				}
			}
			// Each time needs exactly one value. Cubic spline samplers, for which glTF stores
			// three values per key, are refused here as well: 10 times would come with 30 values.
			if (channel.values.size() != channel.times.size())
			{
				Print(Messages::GLTFKeyframeCountMismatch);
				return false;
			}
			channel.keys = true;
			return true;
		}

		// An animation keeps its entry even when none of its channels could be used, so the list
		// still matches the records one for one.
		void GLTFModelLoaderRead::ReadAnimations()
		{
			for (size_t a = 0; a < animations.size(); ++a)
			{
				const auto& record = animations[a];
				auto& animation = content.animationlist.emplace_back();
				animation.name = record.name;
				for (size_t c = 0; c < record.channels.size(); ++c)
				{
					GLTFChannel channel;
					// A channel refused before its times were read leaves the animation as it was;
					// one refused later has counted its times.
					if (ReadChannel(record, int64_t(a), int64_t(c), animation, channel)) animation.channels.push_back(std::move(channel));
				}
			}
		}

		// Later blocks build on earlier ones, so their order counts: the transmission step reads
		// the base colour that pbrMetallicRoughness has just set, and emissiveFactor must come
		// after the emissive texture.
		void GLTFModelLoaderRead::ReadMaterial(const json& entry, GLTFMaterialRecord& material)
		{
			GLTFModelLoaderText(entry, "name", material.name);
			GLTFModelLoaderText(entry, "alphaMode", material.alphamode);
			if (const json* value = GLTFModelLoaderMember(entry, "doubleSided"); value != nullptr && value->is_boolean()) material.doublesided = value->get<bool>();
			GLTFModelLoaderNumber(entry, "alphaCutoff", material.alphacutoff);

			// A reference's scale or strength only as a number written with a fraction or exponent.
			auto reference = [&](const json* value, GLTFTextureReference& target, const char* scalename, int32_t slot) {
				if (value == nullptr || !value->is_object()) return;
				if (slot >= 0)
				{
					if (const json* extensions = GLTFModelLoaderMember(*value, "extensions"); extensions != nullptr) loader.LoadTextureTransform(material, *extensions, slot);
				}
				GLTFModelLoaderIndex(*value, "index", target.index);
				GLTFModelLoaderIndex(*value, "texCoord", target.texcoord);
				if (const json* scale = GLTFModelLoaderMember(*value, scalename); scale != nullptr && scale->is_number_float()) target.scale = scale->get<float>();
			};

			const json* extensions = GLTFModelLoaderMember(entry, "extensions");
			if (extensions != nullptr && extensions->is_object())
			{
				if (const json* unlit = GLTFModelLoaderMember(*extensions, "KHR_materials_unlit"); unlit != nullptr && unlit->is_object()) material.unlit = true;
				if (const json* sheen = GLTFModelLoaderMember(*extensions, "KHR_materials_sheen"); sheen != nullptr && sheen->is_object())
				{
					GLTFModelLoaderFloats(*sheen, "sheenColorFactor", &material.sheencolorfactor.x, 3, 0);
					GLTFModelLoaderNumber(*sheen, "sheenRoughnessFactor", material.sheenroughnessfactor);
				}
				if (const json* clearcoat = GLTFModelLoaderMember(*extensions, "KHR_materials_clearcoat"); clearcoat != nullptr && clearcoat->is_object())
				{
					GLTFModelLoaderNumber(*clearcoat, "clearcoatFactor", material.clearcoatfactor);
					GLTFModelLoaderNumber(*clearcoat, "clearcoatRoughness", material.clearcoatroughness);
					if (const json* texture = GLTFModelLoaderMember(*clearcoat, "clearcoatTexture"); texture != nullptr) GLTFModelLoaderIndex(*texture, "index", material.clearcoattexture.index);
				}
				if (const json* gloss = GLTFModelLoaderMember(*extensions, "KHR_materials_pbrSpecularGlossiness"); gloss != nullptr && gloss->is_object())
				{
					material.specularglossiness = true;
					// Here the least length equals the full count, so a diffuse colour of three
					// numbers is ignored as a whole. Base colour and sheen accept a partial array.
					GLTFModelLoaderFloats(*gloss, "diffuseFactor", &material.diffusefactor.x, 4, 4);
					if (const json* texture = GLTFModelLoaderMember(*gloss, "diffuseTexture"); texture != nullptr) GLTFModelLoaderIndex(*texture, "index", material.diffusetexture.index);
					if (const json* texture = GLTFModelLoaderMember(*gloss, "specularGlossinessTexture"); texture != nullptr) GLTFModelLoaderIndex(*texture, "index", material.specularglossinesstexture.index);
					GLTFModelLoaderFloats(*gloss, "specularFactor", &material.specularfactor.x, 3, 3);
					GLTFModelLoaderNumber(*gloss, "glossinessFactor", material.glossinessfactor);
				}
			}
			if (const json* pbr = GLTFModelLoaderMember(entry, "pbrMetallicRoughness"); pbr != nullptr && pbr->is_object())
			{
				reference(GLTFModelLoaderMember(*pbr, "baseColorTexture"), material.basecolortexture, "scale", MATERIAL_BASE);
				reference(GLTFModelLoaderMember(*pbr, "metallicRoughnessTexture"), material.metallicroughnesstexture, "scale", MATERIAL_METALLIC_ROUGHNESS);
				GLTFModelLoaderFloats(*pbr, "baseColorFactor", &material.basecolorfactor.x, 4, 0);
				GLTFModelLoaderNumber(*pbr, "metallicFactor", material.metallicfactor);
				GLTFModelLoaderNumber(*pbr, "roughnessFactor", material.roughnessfactor);
			}
			if (extensions != nullptr)
			{
				if (const json* transmission = GLTFModelLoaderMember(*extensions, "KHR_materials_transmission"); transmission != nullptr && transmission->is_object())
				{
					// Replaces the file's own alphaMode. CreateMaterials compares with BLEND and
					// MASK only, so this value switches on neither.
					material.alphamode = "TRANSMISSION";
					// What is transmitted shows through as transparency; the surface keeps its own
					// colour, so a factor of 0 leaves the material as it was.
					if (const json* factor = GLTFModelLoaderMember(*transmission, "transmissionFactor"); factor != nullptr && factor->is_number())
					{
						// The weighted sum is the luminance of the base colour. White with a
						// factor of 1 gives an alpha of 0, and a grey of 0.5 with a factor of 0.5
						// gives 0.75. The alpha read from baseColorFactor is replaced, not scaled.
						const Vec4& c = material.basecolorfactor;
						material.basecolorfactor.w = 1.0f - (0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z) * factor->get<float>();
					}
				}
			}
			if (const json* emissive = GLTFModelLoaderMember(entry, "emissiveTexture"); emissive != nullptr && emissive->is_object())
			{
				reference(emissive, material.emissivetexture, "scale", MATERIAL_EMISSION);
				// Without this a file that gives a texture but no emissiveFactor would multiply it
				// by the record's default. A factor in the file replaces the white on the next
				// line.
				material.emissivefactor = Vec3(1.0f);
			}
			GLTFModelLoaderFloats(entry, "emissiveFactor", &material.emissivefactor.x, 3, 0);
			reference(GLTFModelLoaderMember(entry, "normalTexture"), material.normaltexture, "scale", MATERIAL_NORMAL);
			reference(GLTFModelLoaderMember(entry, "occlusionTexture"), material.occlusiontexture, "strength", MATERIAL_OCCLUSION);
		}

		// Takes the image from a file, a base64 uri or a buffer view, in that order. The caller
		// must have checked index. The result is null when loading fails or the data uri has
		// another type; a null is not remembered, so the next use tries again.
		std::shared_ptr<Texture> GLTFModelLoaderRead::LoadImage(int64_t index, int32_t imageflags)
		{
			auto& image = images[size_t(index)];
			if (image.texture != nullptr) return image.texture;
			const std::string& uri = image.uri;
			auto fromBytes = [&](std::string_view bytes) {
				auto stream = CreateBufferStream();
				stream->Write(bytes.data(), bytes.size());
				// Writing leaves the position at the end, so the stream is wound back before the
				// texture loader reads it.
				stream->Seek(0);
				return LoadTexture(stream, imageflags);
			};
			if (!uri.empty() && !GLTFModelLoaderStartsWith(uri, "data:"))
			{
				image.texture = LoadTexture(ResolveUri(uri), imageflags);
			}
			else if (!uri.empty())
			{
				for (std::string_view prefix : {"data:image/jpeg;base64,", "data:image/png;base64,", "data:image/vnd-ms.dds;base64,"})
				{
					if (!GLTFModelLoaderStartsWith(uri, prefix)) continue;
					// The decoded string is a temporary that lives until the statement ends, which
					// covers the whole of fromBytes and the load inside it.
					image.texture = fromBytes(Base64Decode(uri.substr(prefix.size())));
					break;
				}
			}
			else if (image.bufferview != -1)
			{
				if (uint64_t(image.bufferview) >= views.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"image", index) + Messages::GLTFNamesNoSuch + u"buffer view " + WString(image.bufferview) + u".");
				const auto& view = views[size_t(image.bufferview)];
				const std::string_view data = BufferData(view.buffer);
				// Images use a view directly and do not pass through Locate, so the same range
				// check is made here.
				if (uint64_t(view.byteoffset) > data.size() || uint64_t(view.bytelength) > data.size() - uint64_t(view.byteoffset)) GLTFModelLoaderFailRecord(u"buffer view", image.bufferview, Messages::GLTFPastBuffer);
				image.texture = fromBytes(data.substr(size_t(view.byteoffset), size_t(view.bytelength)));
			}
			return image.texture;
		}

		// Makes one material for each record, in file order, because primitives name a material by
		// its position in content.materials. An unreachable texture or image number ends the load,
		// while an image that merely fails to load does not.
		void GLTFModelLoaderRead::CreateMaterials()
		{
			for (size_t m = 0; m < materials.size(); ++m)
			{
				const auto& record = materials[m];
				auto material = std::make_shared<Material>();
				// Added before the textures are assigned, so a load that fails further down leaves
				// this material in the asset.
				asset.materials.push_back(material);
				// The format's strings are UTF-8, node and mesh names alike.
				material->name = Utf8ToUtf16(record.name);
				if (record.specularglossiness)
				{
					material->SetSpecularColor(record.specularfactor);
					material->SetGlossiness(record.glossinessfactor);
					material->SetColor(record.diffusefactor);
				}
				else
				{
					// Factors are linear already, like the diffuse factor above.
					material->SetColor(record.basecolorfactor);
					material->SetRoughness(record.roughnessfactor);
					material->SetMetalness(record.metallicfactor);
				}
				if (record.doublesided) material->SetFaceCulling(false);
				// Blended surfaces cast no shadows. OPAQUE and unknown modes fall through and keep
				// the material's defaults.
				if (record.alphamode == "BLEND")
				{
					material->SetTransparent(true);
					material->SetCastShadows(false);
				}
				else if (record.alphamode == "MASK") material->SetAlphaMask(true);

				Vec3 emission = record.emissivefactor;
				// Follows a texture reference to its image and puts the result in the slot. Null
				// comes back both for no reference and for an image that could not be loaded, so a
				// caller that must tell them apart tests the index first, as the emissive case
				// does.
				auto assign = [&](const GLTFTextureReference& reference, int32_t slot, int32_t extraflags) -> std::shared_ptr<Texture> {
					if (reference.index == -1) return nullptr;
					if (uint64_t(reference.index) >= textures.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"material", int64_t(m)) + Messages::GLTFNamesNoSuch + u"texture " + WString(int64_t(reference.index)) + u".");
					const int64_t source = textures[size_t(reference.index)].source;
					if (source < 0 || uint64_t(source) >= images.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"texture", reference.index) + Messages::GLTFNamesNoSuch + u"image " + WString(source) + u".");
					auto texture = LoadImage(source, flags | extraflags);
					material->SetTexture(texture, slot);
					return texture;
				};
				assign(record.diffusetexture, MATERIAL_BASE, 0);
				if (record.specularglossiness) assign(record.specularglossinesstexture, MATERIAL_METALLIC_ROUGHNESS, 0);
				// Comes after the diffuse texture, so when a file gives both descriptions the base
				// colour texture ends up in the shared slot. The metallic-roughness texture
				// likewise replaces the specular-glossiness one.
				assign(record.basecolortexture, MATERIAL_BASE, 0);
				assign(record.normaltexture, MATERIAL_NORMAL, Material::NORMALMAPFLAG);
				assign(record.metallicroughnesstexture, MATERIAL_METALLIC_ROUGHNESS, 0);
				assign(record.occlusiontexture, MATERIAL_OCCLUSION, 0);
				// If the emissive texture is named but cannot be loaded, the emission is put out;
				// otherwise the whole surface would glow evenly in the factor's colour.
				if (record.emissivetexture.index != -1 && assign(record.emissivetexture, MATERIAL_EMISSION, 0) == nullptr) emission = Vec3(0.0f);

				const char16_t* family = record.unlit ? u"Shaders/Unlit.json" : record.specularglossiness ? u"Shaders/SpecularGloss.json" : u"Shaders/PBR.json";
				// Unlit wins over specular-glossiness. When the family cannot be loaded the
				// material keeps the one it had.
				if (auto loaded = LoadShaderFamily(family, 0); loaded != nullptr) material->SetShaderFamily(loaded);
				material->SetEmission(emission);
				content.materials.push_back(material);
			}
		}

		// Gathers the attributes into one vertex array, checks the indices against it, then turns
		// the drawing mode into a plain list of triangles, lines or points. The result depends
		// only on the accessors and the mode, not on the material, which is what lets Read share
		// it between primitives.
		GLTFPrimitiveData GLTFModelLoaderRead::BuildPrimitive(const GLTFModelLoaderPrimitive& primitive, int64_t meshindex)
		{
			GLTFPrimitiveData data;
			// Compressed data is only marked: the result has no vertices or indices, and its
			// attributes are not read here.
			if (primitive.compressedview != -1)
			{
				if (uint64_t(primitive.compressedview) >= views.size()) GLTFModelLoaderFail(GLTFModelLoaderRecord(u"mesh", meshindex) + Messages::GLTFNamesNoSuch + u"buffer view " + WString(primitive.compressedview) + u".");
				data.compressed = true;
				return data;
			}

			std::vector<uint32_t> indices;
			bool indexed = false;
			auto& vertices = data.vertices;
			// The values index ATTRIBUTES, so both lists must keep the same order. INDICES is not
			// an attribute in the file; its accessor comes from the primitive's own member.
			enum Attribute
			{
				POSITION,
				NORMAL,
				TEXCOORD_0,
				INDICES,
				TANGENT,
				COLOR_0,
				JOINTS_0,
				WEIGHTS_0,
				TEXCOORD_1
			};
			static constexpr const char* ATTRIBUTES[] = {"POSITION", "NORMAL", "TEXCOORD_0", "INDICES", "TANGENT", "COLOR_0", "JOINTS_0", "WEIGHTS_0", "TEXCOORD_1"};
			for (int32_t attribute = POSITION; attribute <= TEXCOORD_1; ++attribute)
			{
				const char* name = ATTRIBUTES[attribute];
				int64_t accessor = -1;
				if (attribute == INDICES) accessor = primitive.indices;
				else if (auto found = primitive.attributes.find(name); found != primitive.attributes.end()) accessor = found->second;
				if (accessor == -1) continue;
				const GLTFModelLoaderSpan span = Locate(accessor, u"mesh", meshindex);
				if (!span.known)
				{
					Print(Messages::GLTFUnknownComponentType);
					continue;
				}
				float f[4];
				int64_t n[4];
				if (attribute == INDICES)
				{
					// Decoding floats leaves n at 0, so without this test each index would
					// silently name vertex 0.
					if (span.componenttype == 5126) GLTFModelLoaderFailRecord(u"accessor", accessor, Messages::GLTFUnsupportedType);
					indexed = true;
					// A list the reading drops again, no longer than its accessor's bytes allow.
					indices.resize(size_t(span.count));
					for (int64_t i = 0; i < span.count; ++i)
					{
						GLTFModelLoaderDecode(span, i, f, n);
						// Checked against the vertex count once every attribute is in.
						if (n[0] < 0 || n[0] > int64_t(UINT32_MAX)) GLTFModelLoaderFailRecord(u"mesh", meshindex, Messages::GLTFIndexPastVertices);
						indices[size_t(i)] = uint32_t(n[0]);
					}
					continue;
				}
				// The array grows to the longest attribute, and vertices that a shorter one does
				// not reach keep their defaults. With 100 positions and 120 normals, 100 vertices
				// are charged first and 20 more later. Charging comes before the resize, so the
				// limit acts before memory is taken.
				if (uint64_t(span.count) > vertices.size())
				{
					GLTFChargeGeometry(content, span.count - int64_t(vertices.size()), 0, u"mesh", meshindex);
					vertices.resize(size_t(span.count));
				}
				for (int64_t i = 0; i < span.count; ++i)
				{
					GLTFModelLoaderDecode(span, i, f, n);
					GLTFVertex& v = vertices[size_t(i)];
					switch (attribute)
					{
					case POSITION:
						// glTF is right-handed; negating X mirrors the model into a left-handed
						// space. Normals must be mirrored the same way or the lighting would not
						// match the surface.
						v.position = Vec3(-f[0], f[1], f[2]);
						break;
					case NORMAL:
						v.normal = Vec3(-f[0], f[1], f[2]);
						break;
					case TEXCOORD_0:
						v.texcoords[0] = Vec2(f[0], f[1]);
						break;
					case TEXCOORD_1:
						v.texcoords[1] = Vec2(f[0], f[1]);
						break;
					case COLOR_0:
						// A colour with three components would decode with an alpha of 0, so it is
						// given 1.
						v.color = Vec4(f[0], f[1], f[2], span.components == 3 ? 1.0f : f[3]);
						break;
					case TANGENT:
					{
						// Brings a component from -1 to 1 into the range of a signed byte, cutting
						// the fraction: 1 gives 127 and 0.5 gives 63.
						auto scaled = [](float value) { return std::clamp(std::trunc(value * 127.0f), -128.0f, 127.0f); };
						v.tangent = Vec3(scaled(f[0]), scaled(f[1]), scaled(f[2]));
						break;
					}
					case JOINTS_0:
						// Joints are numbers, not fractions, so they come from n; f would hold
						// them divided by the range of their type.
						for (int32_t k = 0; k < 4; ++k) v.boneindices[k] = uint8_t(n[k] & 0xFF);
						break;
					default:
					{
						float w[4] = {};
						if (span.componenttype == 5126)
						{
							// Weights are rescaled to shares of 255, whatever they summed to in
							// the file: 0.5, 0.25 and 0.25 become 128, 64 and 64. Each is rounded
							// alone, so the total can miss 255 by a little.
							const float sum = f[0] + f[1] + f[2] + f[3];
							// Weights that sum to nothing stay nothing.
							if (sum != 0.0f && std::isfinite(sum))
							{
								for (int32_t k = 0; k < 4; ++k) w[k] = std::clamp(std::round(f[k] / sum * 255.0f), 0.0f, 255.0f);
							}
						}
						else
						{
							// A factor just under 255 keeps exact halves from rounding up. Two
							// weights of 1 give 127.49999 each and so 127, where 255 would give
							// 127.5 and 128 each, one more in total than a byte's range.
							const double sum = double(n[0]) + double(n[1]) + double(n[2]) + double(n[3]);
							if (sum != 0.0)
							{
								for (int32_t k = 0; k < 4; ++k) w[k] = float(std::clamp(std::round(double(n[k]) * (254.99998 / sum)), 0.0, 255.0));
							}
						}
						v.boneweights = Vec4(w[0], w[1], w[2], w[3]);
						// One vertex with a weight above 0 makes the whole primitive skinned. A
						// weight accessor that holds only zeros does not.
						if (w[0] > 0 || w[1] > 0 || w[2] > 0 || w[3] > 0) data.skinned = true;
						break;
					}
					}
				}
				// An empty normal accessor does not count, so CreateGLTFMesh still works the
				// normals out from the faces.
				if (attribute == NORMAL && span.count > 0) data.hasnormals = true;
			}

			const int64_t vertexcount = int64_t(vertices.size());
			if (indexed)
			{
				for (const uint32_t index : indices)
				{
					if (int64_t(index) >= vertexcount) GLTFModelLoaderFailRecord(u"mesh", meshindex, Messages::GLTFIndexPastVertices);
				}
			}
			else
			{
				// Without indices the vertices are numbered in order, so the mode cases below
				// handle a single form of input.
				indices.resize(size_t(vertexcount));
				for (int64_t i = 0; i < vertexcount; ++i) indices[size_t(i)] = uint32_t(i);
			}
			const size_t count = indices.size();
			auto& out = data.indices;
			out.reserve(count);
			auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
				// Mirroring X turns the faces over; reversing the order turns them back.
				out.push_back(indexed ? c : a);
				out.push_back(indexed ? b : c);
				out.push_back(indexed ? a : b);
			};
			// The numbers are glTF's modes: 0 points, 1 lines, 2 line loop, 3 line strip, 4
			// triangles, 5 triangle strip, 6 triangle fan. An absent mode means triangles.
			switch (primitive.mode)
			{
			case -1:
			case 4:
				// One or two indices left over at the end make no triangle and are dropped.
				for (size_t t = 0; t + 2 < count; t += 3) triangle(indices[t], indices[t + 1], indices[t + 2]);
				break;
			case 5:
				for (size_t i = 0; i + 2 < count; ++i)
				{
					// Every second triangle of a strip runs the other way round, so its first two
					// corners are swapped. Indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3) before
					// triangle sets the final order.
					if (i % 2 == 0) triangle(indices[i], indices[i + 1], indices[i + 2]);
					else triangle(indices[i + 1], indices[i], indices[i + 2]);
				}
				break;
			case 6:
				// Each triangle of a fan shares the first index: 0, 1, 2, 3 give (1, 2, 0) and (2,
				// 3, 0).
				for (size_t i = 0; i + 2 < count; ++i) triangle(indices[i + 1], indices[i + 2], indices[0]);
				break;
			case 0:
				data.polygonsize = 1;
				out = indices;
				break;
			case 1:
				data.polygonsize = 2;
				for (size_t i = 0; i + 1 < count; i += 2) out.insert(out.end(), {indices[i], indices[i + 1]});
				break;
			case 2:
			case 3:
				data.polygonsize = 2;
				for (size_t i = 0; i + 1 < count; ++i) out.insert(out.end(), {indices[i], indices[i + 1]});
				// A loop also joins the last point to the first. Two points are already joined by
				// their one line, so closing them would draw it twice.
				if (primitive.mode == 2 && count > 2) out.insert(out.end(), {indices[count - 1], indices[0]});
				break;
			default:
				GLTFModelLoaderFailRecord(u"mesh", meshindex, Messages::GLTFUnknownMode);
			}
			// At most three for each index read.
			GLTFChargeGeometry(content, 0, int64_t(out.size()), u"mesh", meshindex);
			return data;
		}
	}

	GLTFMaterialRecord::GLTFMaterialRecord()
	{
		// A slot without a transform must leave its texture coordinates as they are, which takes a
		// scale of 1.
		for (auto& scale : slotscales) scale = Vec2(1.0f, 1.0f);
	}

	GLTFModelLoader::GLTFModelLoader()
	{
		classname = "GLTFModelLoader";
		extensions = {u"gltf", u"glb"};
	}

	// Stores the transform by material slot. The member functions of GLTFModelLoaderRead call it
	// while the document is still parsed, so it must not keep a reference to extensions. A
	// rotation is not applied, only noted in warnings, which Read flushes at its end.
	void GLTFModelLoader::LoadTextureTransform(GLTFMaterialRecord& material, const nlohmann::json& extensions, int32_t slot)
	{
		const json* transform = GLTFModelLoaderMember(extensions, "KHR_texture_transform");
		if (transform == nullptr || !transform->is_object() || slot < 0 || slot >= GLTFMaterialRecord::SLOTS) return;
		GLTFModelLoaderFloats(*transform, "offset", &material.slotoffsets[slot].x, 2, 2);
		GLTFModelLoaderFloats(*transform, "scale", &material.slotscales[slot].x, 2, 2);
		if (const json* rotation = GLTFModelLoaderMember(*transform, "rotation"); rotation != nullptr && rotation->is_number()) warnings.insert(LoadersMessages::GLTFRotationNotSupported);
		int32_t texcoord = -1;
		GLTFModelLoaderIndex(*transform, "texCoord", texcoord);
		// A vertex holds two sets of coordinates, so only 0 and 1 are taken; a larger number
		// leaves the slot's set as it was.
		if (texcoord >= 0 && texcoord < 2) material.slottexcoords[slot] = texcoord;
	}

	// Fills content and also adds textures and materials to the asset as it goes, so after a
	// failure the asset can already hold some of them. Data that is no glTF 2.0 file gives false
	// without a message, so another loader can be tried.
	bool GLTFModelLoader::Read(std::shared_ptr<Stream> stream, ModelBase& asset, int32_t flags, GLTFContent& content)
	{
		if (stream == nullptr) return false;
		GLTFModelLoaderRead read(*this, asset, content, flags);
		if (!stream->path().empty()) read.folder = ExtractDir(stream->path());
		bool done = false;
		try
		{
			if (!read.ReadContainer(*stream)) return false;
			// Malformed JSON throws here and is caught below as a json::exception, whose text is
			// printed.
			json root = json::parse(read.text.begin(), read.text.end());
			const json* version = GLTFModelLoaderMember(root, "asset");
			if (version != nullptr) version = GLTFModelLoaderMember(*version, "version");
			if (version == nullptr || !version->is_string() || version->get<std::string>() != "2.0") return false;
			content.version = "2.0";
			read.ReadDocument(root);
			read.ReadNodes(root);
			// Releases the parsed document, which can be large, before buffers and images are
			// opened. What is needed now lives in the records, and no pointer from
			// GLTFModelLoaderMember may be used after this.
			root = json();
			read.ReadSkinMatrices();
			read.ReadAnimations();

			// Images are loaded even if no material uses them, so content.textures keeps the
			// file's numbering. An image that could not be loaded leaves a null in its place, in
			// the asset's list too.
			for (size_t i = 0; i < read.images.size(); ++i)
			{
				content.textures.push_back(read.LoadImage(int64_t(i), flags));
				asset.textures.push_back(content.textures.back());
			}
			read.CreateMaterials();
			// Primitives that read the same accessors in the same mode are read once; with the
			// same material too they are one mesh.
			using Reading = std::tuple<std::map<std::string, int64_t>, int64_t, int64_t>;
			std::map<Reading, std::shared_ptr<const GLTFPrimitiveData>> readings;
			std::map<std::pair<const GLTFPrimitiveData*, int32_t>, std::shared_ptr<Mesh>> made;
			std::set<const GLTFPrimitiveData*> meshed;
			for (size_t m = 0; m < read.meshes.size(); ++m)
			{
				auto& primitives = content.primitives.emplace_back();
				auto& meshes = content.meshes.emplace_back();
				for (const auto& primitive : read.meshes[m].primitives)
				{
					// A material number out of range leaves the mesh without a material; unlike a
					// bad accessor or mesh number, it does not end the load.
					const int32_t material = primitive.material >= 0 && uint64_t(primitive.material) < content.materials.size() ? int32_t(primitive.material) : -1;
					std::shared_ptr<const GLTFPrimitiveData> data;
					if (primitive.compressedview == -1)
					{
						// The lookup creates an empty entry for a new combination and the next
						// line fills it. Compressed primitives stay out of this map, because their
						// attributes and mode alone do not tell what they hold.
						auto& reading = readings[Reading{primitive.attributes, primitive.indices, primitive.mode}];
						if (!reading) reading = std::make_shared<const GLTFPrimitiveData>(read.BuildPrimitive(primitive, int64_t(m)));
						data = reading;
					}
					else
						data = std::make_shared<const GLTFPrimitiveData>(read.BuildPrimitive(primitive, int64_t(m)));
					primitives.push_back(data);
					// The key uses the reading's address, which cannot be reused here because
					// content.primitives keeps each reading alive. Three primitives with the same
					// accessors and materials 0, 0 and 1 give one reading and two meshes, and the
					// second mesh is charged as a copy.
					std::shared_ptr<Mesh>& mesh = made[{data.get(), material}];
					if (!mesh)
					{
						// A reading's first mesh was charged as it was read; any other is a copy.
						if (!meshed.insert(data.get()).second) GLTFChargeGeometry(content, int64_t(data->vertices.size()), int64_t(data->indices.size()), u"mesh", int64_t(m));
						mesh = CreateGLTFMesh(*data);
						if (material >= 0) mesh->SetMaterial(content.materials[size_t(material)]);
					}
					meshes.push_back(mesh);
				}
			}
			done = true;
		}
		catch (const GLTFLoadFailure& failure)
		{
			if (!failure.text.empty()) Print(failure.text);
		}
		catch (const json::exception& error)
		{
			Print(std::string(error.what()));
		}
		// Warnings belong to the load that raised them, whichever way it ended.
		FlushWarnings(0);
		return done;
	}

	// Anything that is not a ModelBase, a null asset included, is refused before the stream is
	// touched. The content lives only for this call, so Build must take what the model is to keep.
	bool GLTFModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags)
	{
		auto* model = dynamic_cast<ModelBase*>(asset.get());
		if (model == nullptr) return false;
		GLTFContent content;
		return Read(stream, *model, flags, content) && Build(*model, flags, content);
	}

	// Adds to totals that run for the whole content and throws once either passes its limit.
	// Callers give the sizes they are about to add, with 0 for the part that does not grow; kind
	// and index only name the record in the message.
	void GLTFChargeGeometry(GLTFContent& content, int64_t vertices, int64_t indices, const char16_t* kind, int64_t index)
	{
		content.vertices += vertices;
		content.indices += indices;
		if (content.vertices > GLTFModelLoader::MAXVERTICES || content.indices > GLTFModelLoader::MAXINDICES)
			GLTFModelLoaderFailRecord(kind, index, Messages::GLTFTooMuchGeometry);
	}

	// Starts from an empty mesh of the right polygon size and fills its arrays directly. Bounds,
	// normals and tangents are derived from those arrays, so the updates come after the copying.
	std::shared_ptr<Mesh> CreateGLTFMesh(const GLTFPrimitiveData& primitive)
	{
		auto mesh = CreateMesh(primitive.polygonsize, {}, {});
		mesh->vertices.resize(primitive.vertices.size());
		for (size_t i = 0; i < primitive.vertices.size(); ++i)
		{
			const GLTFVertex& from = primitive.vertices[i];
			Vertex& to = mesh->vertices[i];
			to.position = from.position;
			to.normal = from.normal;
			to.color = from.color;
			// Both coordinate sets share one vector: the first in x and y, the second in z and w.
			to.texcoords = Vec4(from.texcoords[0].x, from.texcoords[0].y, from.texcoords[1].x, from.texcoords[1].y);
			to.tangent = from.tangent;
			to.boneweights = from.boneweights;
			std::copy(std::begin(from.boneindices), std::end(from.boneindices), std::begin(to.boneindices));
		}
		mesh->indices = primitive.indices;
		mesh->SetSkinned(primitive.skinned);
		mesh->UpdateBounds();
		// Normals start at zero, so they come out as the faces' alone.
		if (!primitive.hasnormals) mesh->UpdateNormals();
		mesh->UpdateTangents();
		return mesh;
	}

	// Gives the mesh a node should use: the shared one, or for a mirrored node a copy with its
	// faces turned, made once and then shared by other mirrored nodes. Both numbers must be valid,
	// as at() throws std::out_of_range otherwise. Too much geometry throws GLTFLoadFailure to the
	// caller.
	std::shared_ptr<Mesh> GLTFNodeMesh(GLTFContent& content, int32_t mesh, int32_t primitive, bool mirrored)
	{
		const std::shared_ptr<Mesh>& plain = content.meshes.at(size_t(mesh)).at(size_t(primitive));
		// Points and lines have no faces to turn.
		if (!mirrored || plain->polygonvertices != 3) return plain;
		// The first lookup inserts a null entry, and the reference lets the copy be stored in it.
		// If the charge below throws, the entry stays null and a later call starts afresh.
		std::shared_ptr<Mesh>& flipped = content.flipped[plain.get()];
		if (flipped != nullptr) return flipped;
		// The copy has its own vertices and indices, so it counts in full against the limits, and
		// it is charged before it is made.
		GLTFChargeGeometry(content, int64_t(plain->vertices.size()), int64_t(plain->indices.size()), u"mesh", mesh);
		flipped = plain->Copy();
		// The node's mirror turns the faces over once more; the normals it carries along itself.
		for (size_t t = 0; t + 2 < flipped->indices.size(); t += 3) std::swap(flipped->indices[t], flipped->indices[t + 2]);
		return flipped;
	}
}
