/*
 * Turns an entity tree into a glTF 2.0 document, saved as JSON text with companion files or as a
 * single GLB container. SaveGLTF first walks the tree through SaveGLTFNode, which appends the
 * nodes and hands the shared binary stream down to the kids' writers. It then gathers the
 * materials and replaces the temporary keys in the primitives with real indices, which adds the
 * textures and images on the way. The binary size is read only after that, because the images of a
 * GLB go into the same stream. Failure comes back as false, and SaveGLTF prints the exceptions it
 * catches.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Pixmap/Pixmap.h"
#include "../Pixmap/SaveTexture.h"
#include "ActorBase.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "GLTFExport.h"

// The glTF export of an entity tree: the document skeleton, the nodes, then the materials,
// textures and images the model writers' primitives refer to, and the files.
namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;

		// WriteGLB copies these from memory as they are, so the file gets the byte order GLB
		// requires, "glTF" first, on a little-endian machine.
		constexpr uint32_t EntityGLTFMagic = 0x46546C67;     // "glTF"
		constexpr uint32_t EntityGLTFJsonChunk = 0x4E4F534A; // "JSON"
		constexpr uint32_t EntityGLTFBinChunk = 0x004E4942;  // "BIN\0"

		// Thrown inside a file replacement to give it up.
		struct EntityGLTFWriteFailure
		{
		};

		// Writes the bytes as the whole file, replacing an old one only once they are all written.
		bool EntityGLTFWriteWhole(const WString& path, const void* data, uint64_t size)
		{
			// A short write throws out of the callback, which keeps ReplaceFile from completing;
			// the catch turns this and other exceptions into false.
			try
			{
				return ReplaceFile(path, [&](Stream& stream) {
					if (size != 0 && stream.Write(data, size) != size) throw EntityGLTFWriteFailure();
				});
			}
			catch (...)
			{
				return false;
			}
		}

		// A relative URI naming a file beside the document: its name only, with every byte that a
		// URI may not hold as it is percent-encoded.
		std::string EntityGLTFUri(const WString& name)
		{
			static const char digits[] = "0123456789ABCDEF";
			std::string out;
			// The bytes are read as unsigned so that values from 128 up give valid positions in
			// the digit table. A space, 0x20, becomes %20, and an e with an acute accent, C3 A9 in
			// UTF-8, becomes %C3%A9.
			for (const unsigned char c : std::string(Utf16ToUtf8(StripDir(name))))
			{
				if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
				{
					out += char(c);
				}
				else
				{
					out += '%';
					out += digits[c >> 4];
					out += digits[c & 15];
				}
			}
			return out;
		}

		uint64_t EntityGLTFAlign(uint64_t size)
		{
			// Rounds up to a multiple of four: 10 gives 13 & ~3 = 12, while 12 gives 15 & ~3 = 12
			// and stays as it is.
			return (size + 3) & ~uint64_t(3);
		}

		// Appends data to the binary chunk at a 4-byte boundary as a new buffer view; its index.
		size_t EntityGLTFAddView(Json& document, Stream& binary, const void* data, uint64_t size)
		{
			// The padding goes in before the new data: after 10 bytes the next view starts at
			// offset 12. The view records the unpadded size, so the gap belongs to no view.
			binary.Extend(EntityGLTFAlign(binary.GetSize()));
			const uint64_t offset = binary.GetSize();
			binary.Seek(offset);
			if (size != 0 && binary.Write(data, size) != size) throw std::runtime_error("glTF binary data could not be written");
			Json& views = document["bufferViews"];
			if (!views.is_array()) views = Json::array();
			views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
			return views.size() - 1;
		}

		// The material pass and the files of one export.
		class EntityGLTFExport
		{
		public:
			Json document;
			std::shared_ptr<BufferStream> binary;
			WString path;
			WString folder;
			int32_t flags = 0;
			bool glb = false;

			// Maps the text that primitives carry as materialID back to the material. The shared
			// pointers also keep the materials alive while their addresses serve as keys.
			std::map<String, std::shared_ptr<Material>> materialsByKey;
			// Keyed by address, so a material shared by many primitives is written once.
			std::map<const Material*, size_t> materialIndices;
			bool ddsWritten = false;
			bool ktx2Written = false;

			void CollectMaterials(const Entity& entity)
			{
				// Only the first level of detail is searched, so a material used solely by later
				// levels is not registered.
				if (const auto* model = dynamic_cast<const Model*>(&entity); model != nullptr && !model->lods.empty() && model->lods[0])
				{
					for (const auto& mesh : model->lods[0]->meshes)
					{
						if (mesh && mesh->material) materialsByKey[Core::GLTFMaterialKey(mesh->material.get())] = mesh->material;
					}
				}
				for (const auto& kid : entity.kids)
				{
					if (kid) CollectMaterials(*kid);
				}
			}

			void ConvertMaterials()
			{
				Json* meshes = document.contains("meshes") ? &document["meshes"] : nullptr;
				if (meshes == nullptr || !meshes->is_array()) return;
				for (Json& mesh : *meshes)
				{
					if (!mesh.contains("primitives")) continue;
					for (Json& primitive : mesh["primitives"])
					{
						const auto key = primitive.find("materialID");
						if (key == primitive.end()) continue;
						// The text is copied out before the erase, which invalidates the iterator.
						// The key is a private link and no glTF property, so it is removed even
						// when no material matches; such a primitive then gets glTF's default
						// material.
						const String text = key->is_string() ? String(key->get<std::string>()) : String();
						primitive.erase(key);
						const auto found = materialsByKey.find(text);
						if (found == materialsByKey.end()) continue;
						primitive["material"] = MaterialIndex(found->second);
					}
				}
			}

			size_t MaterialIndex(const std::shared_ptr<Material>& material)
			{
				if (const auto found = materialIndices.find(material.get()); found != materialIndices.end()) return found->second;
				Json record = Json::object();
				if (const WString name = StripAll(material->path); !name.empty()) record["name"] = std::string(Utf16ToUtf8(name));
				Json pbr = Json::object();
				const Vec4 color = material->GetColor();
				// Stored as the engine keeps it: the reader takes the factor as it stands.
				if (color.x != 1.0f || color.y != 1.0f || color.z != 1.0f || color.w != 1.0f) pbr["baseColorFactor"] = {color.x, color.y, color.z, color.w};
				// Both factors are written even when they are 1; the color above is left out at
				// (1, 1, 1, 1), which is what glTF assumes when it is absent.
				pbr["metallicFactor"] = material->GetMetalness();
				pbr["roughnessFactor"] = material->GetRoughness();

				// One texture entry per slot use within the material; another material makes its own.
				std::map<const Texture*, size_t> textureIndices;
				// Slots 0, 1 and 2 become the base color, normal and metallic-roughness textures.
				// A texture that cannot be written costs the material only that slot, and the
				// export goes on.
				for (int32_t slot = 0; slot < 3; ++slot)
				{
					const std::shared_ptr<Texture>& texture = material->texture[size_t(slot)];
					if (!texture) continue;
					size_t index = 0;
					if (const auto found = textureIndices.find(texture.get()); found != textureIndices.end())
					{
						index = found->second;
					}
					else
					{
						const int64_t made = AddTexture(texture, slot);
						if (made < 0) continue;
						index = size_t(made);
						textureIndices[texture.get()] = index;
					}
					const Json reference = {{"index", index}};
					if (slot == 0) pbr["baseColorTexture"] = reference;
					else if (slot == 1) record["normalTexture"] = reference;
					else pbr["metallicRoughnessTexture"] = reference;
				}
				record["pbrMetallicRoughness"] = std::move(pbr);
				Json& materials = document["materials"];
				if (!materials.is_array()) materials = Json::array();
				materials.push_back(std::move(record));
				materialIndices[material.get()] = materials.size() - 1;
				return materials.size() - 1;
			}

			// The texture's name for files written from its pixels.
			static WString ImageStem(const std::shared_ptr<Texture>& texture, int32_t slot)
			{
				// The path is tried first, then the name, then the slot: a texture with neither in
				// slot 0 is called texture1.
				if (const WString stem = StripAll(texture->path); !stem.empty()) return stem;
				if (const WString stem = StripAll(texture->name); !stem.empty()) return stem;
				return u"texture" + WString(int64_t(slot + 1));
			}

			// The first level's pixels in 8-bit RGB or RGBA, scaled down for previews.
			std::shared_ptr<Pixmap> ImagePixels(const std::shared_ptr<Texture>& texture) const
			{
				std::shared_ptr<Pixmap> pixmap = texture->GetPixmap(0, 0);
				// Past the cache: the texture itself is cached under its path.
				if (!pixmap && !texture->path.empty()) pixmap = LoadPixmap(texture->path, 0, 0, LOAD_NO_CACHE);
				if (!pixmap) return nullptr;
				if (pixmap->format != TEXTURE_RGBA && pixmap->format != TEXTURE_RGB) pixmap = pixmap->Convert(TEXTURE_RGBA);
				if (!pixmap) return nullptr;
				// Each side is limited by itself, so the proportions can change: 256 by 32 becomes
				// 64 by 32.
				if ((flags & SAVE_GLTF_PREVIEWS) != 0 && (pixmap->size.x > 64 || pixmap->size.y > 64))
					pixmap = pixmap->Resize(std::min(64, pixmap->size.x), std::min(64, pixmap->size.y));
				return pixmap;
			}

			// The image's bytes in a file format, written through the pixmap writers.
			static std::shared_ptr<Buffer> Encode(const std::shared_ptr<Pixmap>& pixmap, const char16_t* name)
			{
				// The stream lives in memory; the name passed in carries the extension of the
				// wanted format.
				auto stream = CreateBufferStream(CreateBuffer(0), name);
				if (!pixmap->Save(stream, SAVE_QUIET)) return nullptr;
				return stream->GetBuffer();
			}

			// Appends an image: a file beside the document, or bytes in the binary chunk. Its index, or -1.
			int64_t AddImage(Json image, const std::shared_ptr<Buffer>& bytes, const WString& file)
			{
				// A GLB needs the bytes themselves. Beside a text document, null bytes mean that
				// the file is already in place and only its URI has to be recorded. Both failures
				// return before the array is touched, so no index refers to a missing image.
				if (glb)
				{
					if (!bytes) return -1;
					image["bufferView"] = EntityGLTFAddView(document, *binary, bytes->GetData(), bytes->GetSize());
				}
				else
				{
					if (bytes && !EntityGLTFWriteWhole(folder + u"/" + file, bytes->GetData(), bytes->GetSize())) return -1;
					image["uri"] = EntityGLTFUri(file);
				}
				Json& images = document["images"];
				if (!images.is_array()) images = Json::array();
				images.push_back(std::move(image));
				return int64_t(images.size() - 1);
			}

			int64_t AddMainImage(const std::shared_ptr<Texture>& texture, int32_t slot)
			{
				const WString ext = ExtractExt(texture->path).Lower();
				const bool encoded = ext == u"jpg" || ext == u"jpeg" || ext == u"png";
				const bool previews = (flags & SAVE_GLTF_PREVIEWS) != 0;
				// JPEG and PNG sources are passed on byte for byte, which avoids decoding them and
				// compressing them again. Previews need resized pixels and so take the longer way
				// below.
				if (encoded && !previews)
				{
					const WString file = StripDir(texture->path);
					if (glb)
					{
						const std::shared_ptr<Buffer> bytes = LoadBuffer(texture->path);
						if (!bytes) return -1;
						return AddImage({{"mimeType", ext == u"png" ? "image/png" : "image/jpeg"}}, bytes, file);
					}
					const WString destination = folder + u"/" + file;
					const WString source = RealPath(texture->path);
					const bool same = source == RealPath(destination);
					// The file is left alone when source and destination are the same, or when the
					// destination is at least as new as the source; otherwise it is copied.
					if (!same && !(FileType(destination) == 1 && FileTime(destination) >= FileTime(source)) && !CopyFile(source, destination))
					{
						Print(WString(EntitiesMessages::GLTFFailedToCopyFile) + u"\"" + texture->path + u"\" to \"" + destination + u"\"");
						return -1;
					}
					return AddImage(Json::object(), nullptr, file);
				}
				const std::shared_ptr<Pixmap> pixmap = ImagePixels(texture);
				if (!pixmap) return -1;
				const char16_t* type = previews ? u"jpg" : u"png";
				const WString file = ImageStem(texture, slot) + u"." + type;
				if (glb)
				{
					const std::shared_ptr<Buffer> bytes = Encode(pixmap, previews ? u"temp.jpg" : u"temp.png");
					if (!bytes) return -1;
					return AddImage({{"mimeType", previews ? "image/jpeg" : "image/png"}}, bytes, file);
				}
				const WString destination = folder + u"/" + file;
				// A file written earlier from the same source at the same size is kept.
				if (FileType(destination) == 1 && !texture->path.empty() && FileTime(destination) >= FileTime(texture->path))
				{
					// The time alone is not enough: a full-size JPEG copied by an earlier export
					// passes the time test, but its size differs from a 64-pixel preview, so it is
					// not reused. The cache is bypassed to measure what is on disk.
					const std::shared_ptr<Pixmap> existing = LoadPixmap(destination, 0, 0, LOAD_NO_CACHE);
					if (existing && existing->size == pixmap->size) return AddImage(Json::object(), nullptr, file);
				}
				const std::shared_ptr<Buffer> bytes = Encode(pixmap, previews ? u"temp.jpg" : u"temp.png");
				if (!bytes) return -1;
				return AddImage(Json::object(), bytes, file);
			}

			// The texture's whole mip chain as a DDS or KTX2 image; its index, or -1.
			int64_t AddChainImage(const std::shared_ptr<Texture>& texture, int32_t slot, bool ktx2)
			{
				std::vector<std::shared_ptr<Pixmap>> chain;
				const int32_t levels = std::max(1, texture->CountMipmaps());
				for (int32_t level = 0; level < levels; ++level)
				{
					std::shared_ptr<Pixmap> pixmap = texture->GetPixmap(level, 0);
					if (!pixmap && !texture->path.empty()) pixmap = LoadPixmap(texture->path, level, 0, LOAD_NO_CACHE);
					// A file with fewer levels answers with its last one: the chain ends there.
					if (!pixmap) break;
					if (level > 0)
					{
						// Each side halves per level and stops at 1: for a base of 256 by 64,
						// level 3 must be 32 by 8 and level 7 must be 2 by 1. A level of another
						// size or format ends the chain, and the levels before it are kept.
						const iVec2 expected(std::max(1, chain[0]->size.x >> level), std::max(1, chain[0]->size.y >> level));
						if (pixmap->format != chain[0]->format || !(pixmap->size == expected)) break;
					}
					chain.push_back(pixmap);
				}
				if (chain.empty()) return -1;
				const char16_t* ext = ktx2 ? u"ktx2" : u"dds";
				const WString file = ImageStem(texture, slot) + u"." + ext;
				auto stream = CreateBufferStream(CreateBuffer(0), file);
				if (!SaveTexture(stream, TEXTURE_2D, chain, 1, SAVE_QUIET) || stream->GetSize() == 0) return -1;
				return AddImage(glb ? Json{{"mimeType", ktx2 ? "image/ktx2" : "image/vnd-ms.dds"}} : Json::object(), stream->GetBuffer(), file);
			}

			int64_t AddTexture(const std::shared_ptr<Texture>& texture, int32_t slot)
			{
				// The plain image is required, because readers without the extension fall back to
				// it. The mip chain is optional: if it cannot be made, the texture goes out with
				// the plain image alone.
				const int64_t image = AddMainImage(texture, slot);
				if (image < 0) return -1;
				Json record = {{"source", image}};
				if (const WString file = StripDir(texture->path); !file.empty()) record["name"] = std::string(Utf16ToUtf8(file));
				// KTX2 wins when both flags are set, so a texture gets at most one chain image.
				const bool ktx2 = (flags & SAVE_GLTF_KTX2) != 0;
				if (ktx2 || (flags & SAVE_GLTF_DDS) != 0)
				{
					if (const int64_t second = AddChainImage(texture, slot, ktx2); second >= 0)
					{
						const char* extension = ktx2 ? "KHR_texture_basisu" : "MSFT_texture_dds";
						record["extensions"][extension] = {{"source", second}};
						Core::GLTFUseExtension(document, extension);
						(ktx2 ? ktx2Written : ddsWritten) = true;
					}
				}
				Json& textures = document["textures"];
				if (!textures.is_array()) textures = Json::array();
				textures.push_back(std::move(record));
				return int64_t(textures.size() - 1);
			}

			bool WriteGLB(uint64_t datasize)
			{
				// Invalid UTF-8 in names is replaced here, where the default handler would throw.
				std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);
				// The chunk is padded with spaces inside the object, so it still ends with "}".
				const size_t padding = EntityGLTFAlign(text.size()) - text.size();
				text.insert(text.size() - 1, padding, ' ');
				const bool withbinary = document.contains("buffers");
				const uint64_t binsize = withbinary ? EntityGLTFAlign(datasize) : 0;
				// The terms are the file header, the JSON chunk's header and text, then the same
				// for the data. With 21 bytes of JSON padded to 24 and 10 bytes of data padded to
				// 12, that is 12 + 8 + 24 + 8 + 12 = 64. GLB stores its lengths in 32 bits, so a
				// larger total is refused before the target is opened.
				const uint64_t total = 12 + 8 + text.size() + (withbinary ? 8 + binsize : 0);
				if (total > UINT32_MAX) return false;
				// The header and the JSON chunk, then the data straight from the binary stream.
				std::string head;
				auto put = [&head](uint32_t value) { head.append(reinterpret_cast<const char*>(&value), 4); };
				put(EntityGLTFMagic);
				put(2);
				put(uint32_t(total));
				put(uint32_t(text.size()));
				put(EntityGLTFJsonChunk);
				head += text;
				if (withbinary)
				{
					put(uint32_t(binsize));
					put(EntityGLTFBinChunk);
				}
				const std::shared_ptr<Buffer> data = binary->GetBuffer();
				const char zeros[4] = {};
				try
				{
					return ReplaceFile(path, [&](Stream& stream) {
						if (stream.Write(head.data(), head.size()) != head.size()) throw EntityGLTFWriteFailure();
						if (!withbinary) return;
						if (datasize != 0 && stream.Write(data->GetData(), datasize) != datasize) throw EntityGLTFWriteFailure();
						// The chunk's length counts these zero bytes, while the buffer's
						// byteLength in the JSON stays at the real data size. At most three are
						// needed, so the array of four suffices.
						if (binsize != datasize && stream.Write(zeros, binsize - datasize) != binsize - datasize) throw EntityGLTFWriteFailure();
					});
				}
				catch (...)
				{
					return false;
				}
			}

			bool WriteText(uint64_t datasize)
			{
				const std::string text = document.dump(1, '\t', false, Json::error_handler_t::replace);
				// The companion first: a document never names data older than itself.
				if (document.contains("buffers"))
				{
					const std::shared_ptr<Buffer> data = binary->GetBuffer();
					// This name has to agree with the URI that SaveGLTF gives a buffer it
					// declares, which is built from the same path with the same extension.
					if (!EntityGLTFWriteWhole(StripExt(path) + u".bin", data->GetData(), datasize)) return false;
				}
				return EntityGLTFWriteWhole(path, text.data(), text.size());
			}
		};
	}

	namespace Core
	{
		void GLTFFillNode(const Entity& entity, Json& node)
		{
			if (!node.is_object()) node = Json::object();
			if (!entity.name.empty()) node["name"] = std::string(Utf16ToUtf8(entity.name));
			const Vec3& p = entity.position;
			// Values equal to glTF's defaults are left out, here and below. The x axis points the
			// other way in glTF, so a position of (2, 1, 0) is written as (-2, 1, 0).
			if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) node["translation"] = {-p.x, p.y, p.z};
			const Vec3& r = entity.rotation;
			const Quat& q = entity.quaternion;
			// The angles only decide whether there is a rotation to write; the values come from
			// the quaternion.
			if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) node["rotation"] = {-q.x, q.y, q.z, q.w};
			const Vec3& s = entity.scale;
			if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f) node["scale"] = {s.x, s.y, s.z};
			if (!entity.kids.empty()) node["children"] = Json::array();
		}

		bool GLTFAppendNode(Entity& entity, Json& node, Json& document, int32_t flags, const std::shared_ptr<Stream>& binary, Json& extra)
		{
			Json& nodes = document["nodes"];
			if (!nodes.is_array()) nodes = Json::array();
			// The node is moved into the array, so the caller's object must not be used
			// afterwards. From here on it is reached by index, because the array may reallocate
			// while the kids append theirs.
			nodes.push_back(std::move(node));
			const size_t index = nodes.size() - 1;
			// A copy: a kid's writer may not change the list, but nothing here relies on that.
			const std::vector<std::shared_ptr<Entity>> kids = entity.kids;
			for (const auto& kid : kids)
			{
				if (!kid) continue;
				// The kid's index is recorded before the kid exists, which works only if its
				// writer appends its own node before any other. For a root with kids A and B,
				// where A has a kid C, the order is root 0, A 1, C 2, B 3, and the root lists 1
				// and 3.
				document["nodes"][index]["children"].push_back(document["nodes"].size());
				if (!kid->SaveGLTFNode(document, flags, binary, extra)) return false;
			}
			// Each node keeps its own actor's record, so one entity's actor never replaces another's.
			if (auto actor = entity.actor.lock())
			{
				Json record = Json::object();
				// An actor that fails to save fails the whole export, as a kid does.
				if (!actor->Save(record)) return false;
				document["nodes"][index]["extras"]["actor"] = std::move(record);
			}
			return true;
		}

		void GLTFUseExtension(Json& extra, const char* name)
		{
			Json& used = extra["extensionsUsed"];
			if (!used.is_array()) used = Json::array();
			// The search keeps names unique, so this can be called for every texture that uses the
			// extension.
			if (std::find(used.begin(), used.end(), Json(name)) == used.end()) used.push_back(name);
		}

		String GLTFMaterialKey(const Material* material)
		{
			// The key is the material's address as text. It holds only within one run and while
			// the material lives, and both the primitives and the material list must take it from
			// here to match.
			return Hex(static_cast<const void*>(material));
		}
	}

	bool Entity::SaveGLTFNode(Json& document, int32_t flags, const std::shared_ptr<Stream>& binary, Json& extra)
	{
		Json node = Json::object();
		Core::GLTFFillNode(*this, node);
		return Core::GLTFAppendNode(*this, node, document, flags, binary, extra);
	}

	bool Entity::SaveGLTF(const WString& target, int32_t flags)
	{
		// Refused before anything is written, so an existing file stays as it was.
		if ((flags & SAVE_GLTF_COMPRESSED_MESHES) != 0)
		{
			Print(EntitiesMessages::GLTFCompressionUnsupported);
			return false;
		}
		EntityGLTFExport out;
		out.path = target;
		out.folder = ExtractDir(target);
		// A bare file name has no folder; without the dot, joining with a slash would put the
		// images in the root of the file system.
		if (out.folder.empty()) out.folder = u".";
		out.glb = ExtractExt(target).Lower() == u"glb";
		// Set before the walk, so that the node writers know that the data goes into a GLB.
		if (out.glb) flags |= SAVE_GLTF_BINARY;
		out.flags = flags;
		out.binary = CreateBufferStream(CreateBuffer(0), StripExt(target) + u".bin");

		try
		{
			Json& document = out.document;
			document = Json::object();
			document["scene"] = 0;
			document["scenes"] = Json::array({{{"nodes", {0}}}});
			document["asset"] = {{"generator", "Orvex glTF Exporter"}, {"version", "2.0"}};
			document["nodes"] = Json::array();
			// The document is passed twice, so what the writers put into the extra object lands at
			// its top level. The root entity is appended first and gets index 0, the one the scene
			// names.
			if (!SaveGLTFNode(document, flags, out.binary, document)) return false;

			// This must follow the walk, since only then do the primitives exist, and collecting
			// must precede converting, which looks the keys up.
			out.CollectMaterials(*this);
			out.ConvertMaterials();

			const uint64_t datasize = out.binary->GetSize();
			if (document.contains("buffers") || datasize != 0)
			{
				Json& buffers = document["buffers"];
				// A buffer is declared here if the writers made none, for example when embedded
				// images are the only binary data. The views added for images refer to buffer 0.
				if (!buffers.is_array() || buffers.empty()) buffers = Json::array({{{"uri", EntityGLTFUri(StripDir(out.binary->path()))}}});
				for (Json& buffer : buffers)
				{
					buffer["byteLength"] = datasize;
					// In a GLB, a first buffer without a URI stands for the binary chunk.
					if (out.glb) buffer.erase("uri");
				}
			}
			return out.glb ? out.WriteGLB(datasize) : out.WriteText(datasize);
		}
		catch (const std::exception& error)
		{
			Print(std::string(error.what()));
			return false;
		}
	}
}
