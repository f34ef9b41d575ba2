/*
 * Turns key=value text into settings on a material the caller has already made. Load goes through
 * the lines once. The shader name, the emission texture's path and two blend flags are held back
 * until the loop ends, because what they do depends on lines that may come in a different order;
 * other settings act at once. The helpers cut text at separators, read number lists and turn
 * texture values into paths. Once a file is accepted the result is true, even if one of its
 * textures fails to load.
 */
#include "MATMaterialLoader.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/Texture.h"
#include "../Core/String.h"
#include "../Core/Unicode.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	namespace
	{
		// The pieces of text between the separators, empty ones included.
		std::vector<std::string> MATMaterialLoaderSplit(const std::string& text, char separator)
		{
			// Starts with one empty piece, so the result is never empty and its first element can
			// be read unchecked: empty text gives one piece, a=b=c cut at the equals signs gives
			// three.
			std::vector<std::string> pieces(1);
			for (const char c : text)
			{
				if (c == separator) pieces.emplace_back();
				else pieces.back() += c;
			}
			return pieces;
		}

		// The numbers of a list separated by commas, each read as the C library reads a prefix.
		std::vector<float> MATMaterialLoaderNumbers(const std::string& text)
		{
			std::vector<float> numbers;
			// A piece that starts with no number counts as 0, so an empty value still yields one
			// element, and 1,,2 yields 1, 0, 2.
			for (const std::string& piece : MATMaterialLoaderSplit(text, ',')) numbers.push_back(float(std::atof(piece.c_str())));
			return numbers;
		}

		bool MATMaterialLoaderContains(const WString& text, const char16_t* part)
		{
			return text.find(part) != WString::npos;
		}

		// A texture value as a path: quotes and backslashes undone, "abstract::" meaning the
		// material's folder, other relative paths the current folder. An absolute path is kept
		// as it is, so that it can load.
		WString MATMaterialLoaderTexturePath(const std::string& raw, const WString& materialpath)
		{
			std::string value = raw;
			const std::vector<std::string> quoted = MATMaterialLoaderSplit(value, '"');
			// Three pieces mean exactly two quotes, and the path is what stands between them: x
			// "a.tex" y becomes a.tex. With another number of quotes, the loop below just drops
			// the marks.
			if (quoted.size() == 3) value = quoted[1];
			std::string path;
			for (const char c : value)
			{
				if (c == '"') continue;
				path += c == '\\' ? '/' : c;
			}
			// The prefix is 10 characters long: abstract::wood.tex becomes ./wood.tex, which the
			// folder test below then resolves. Backslashes are already slashes here.
			if (path.rfind("abstract::", 0) == 0) path = "./" + path.substr(10);
			WString result = Utf8ToUtf16(path);
			if (path.size() > 1)
			{
				// A material read from a stream without a path has no folder of its own.
				const WString folder = materialpath.empty() ? CurrentDir() : ExtractDir(materialpath);
				// A colon marks a drive or a scheme, so C:/a.tex passes unchanged just as /a.tex
				// does, while a/b.tex goes under the current folder.
				if (path.rfind("./", 0) == 0) result = folder + u"/" + Utf8ToUtf16(path.substr(2));
				else if (path[0] != '/' && path.find(':') == std::string::npos) result = CurrentDir() + u"/" + result;
			}
			return result;
		}
	}

	MATMaterialLoader::MATMaterialLoader()
	{
		classname = "MATMaterialLoader";
		extensions = {u"mat"};
	}

	MATMaterialLoader::~MATMaterialLoader() = default;

	bool MATMaterialLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags)
	{
		auto* material = dynamic_cast<Material*>(asset.get());
		if (stream == nullptr || material == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const std::string first = stream->ReadLine().Trim();
		if (first != LoadersMessages::MATHeader)
		{
			if (ExtractExt(stream->path()).Lower() != u"mat") return false;
			// The first line was no header and may hold a setting, so the loop has to read it
			// again.
			stream->Seek(start);
		}

		// Set before the lines are read, so that a blend mode, caulk or the discard shader can
		// still take the family away.
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/Classic.json", 0));
		WString shader;
		WString emissionpath;
		bool glow = false;
		bool halfalpha = false;
		while (!stream->Eof())
		{
			const std::string line = stream->ReadLine().Trim();
			const std::vector<std::string> pieces = MATMaterialLoaderSplit(line, '=');
			// Skips blank lines and the rest that have no equals sign. Only the first two pieces
			// are used: a=b=c sets a to b.
			if (pieces.size() < 2) continue;
			const std::string key = String(pieces[0]).Trim().Lower();
			const std::string value = String(pieces[1]).Trim();
			// Kept whatever the key, so settings this reader does not map are not lost; as valid
			// UTF-8, since a JSON object refuses to write anything else.
			(*material->properties)[std::string(Utf16ToUtf8(Utf8ToUtf16(key)))] = std::string(Utf16ToUtf8(Utf8ToUtf16(value)));
			if (key.size() == 8 && key.rfind("texture", 0) == 0 && key[7] >= '0' && key[7] <= '4')
			{
				// Slots 0 to 2 are loaded at once, 3 is only kept in the properties, and 4 waits
				// for the shader name, which decides after the loop whether it is used.
				const int32_t slot = key[7] - '0';
				const WString path = MATMaterialLoaderTexturePath(value, stream->path());
				if (path.empty()) Print(WString(LoadersMessages::MATTextureNotFound) + WString(value) + LoadersMessages::MATTextureNotFoundEnd);
				else if (slot <= 2)
				{
					if (auto texture = LoadTexture(path, flags)) material->SetTexture(texture, slot);
				}
				else if (slot == 4) emissionpath = path;
			}
			else if (key == "roughness") material->SetRoughness(float(std::atof(value.c_str())));
			else if (key == "alphamask")
			{
				if (std::atoi(value.c_str()) == 1) material->SetAlphaMask(true);
			}
			else if (key == "blendmode")
			{
				switch (std::atoi(value.c_str()))
				{
				case 1: material->SetTransparent(true); break;
				case 3: glow = true; break;
				case 4:
					material->SetTransparent(true);
					// Applied after the loop, since a diffuse line further down would overwrite
					// the alpha.
					halfalpha = true;
					break;
				case 5:
				case 6:
					material->SetShaderFamily(nullptr);
					material->SetCastShadows(false);
					break;
				default: break;
				}
			}
			else if (key == "shader")
			{
				std::string path = value;
				for (char& c : path) c = c == '\\' ? '/' : c;
				shader = StripAll(Utf8ToUtf16(path)).Lower();
			}
			else if (key == "castshadows") material->SetCastShadows(std::atoi(value.c_str()) != 0);
			else if (key == "cullbackfaces") material->SetFaceCulling(std::atoi(value.c_str()) != 0);
			else if (key == "specular")
			{
				const std::vector<float> numbers = MATMaterialLoaderNumbers(value);
				// The list has at least one element, so this needs no check: 0.5 sets only the
				// metalness, 0.5,0.4,0.3 the specular colour as well.
				material->SetMetalness(numbers[0]);
				if (numbers.size() >= 3) material->SetSpecularColor(Vec3(numbers[0], numbers[1], numbers[2]));
			}
			else if (key == "diffuse")
			{
				const std::vector<float> numbers = MATMaterialLoaderNumbers(value);
				if (numbers.size() == 4) material->SetColor(numbers[0], numbers[1], numbers[2], numbers[3]);
			}
			else if (key == "mappingscale")
			{
				const std::vector<float> numbers = MATMaterialLoaderNumbers(value);
				if (numbers.size() >= 2) material->SetMappingScale(numbers[0], numbers[1]);
			}
			else if (key == "caulk") material->SetShaderFamily(nullptr);
		}

		if (halfalpha)
		{
			// The colour is final by now: diffuse=1,0,0,1 with blendmode=4 ends as 1,0,0,0.5
			// whichever line came first.
			const Vec4 color = material->GetColor();
			material->SetColor(color.x, color.y, color.z, 0.5f);
		}
		if (shader == u"discard") material->SetShaderFamily(nullptr);
		if (MATMaterialLoaderContains(shader, u"alphamask")) material->SetAlphaMask(true);
		const bool emissive = MATMaterialLoaderContains(shader, u"emission");
		if (glow || emissive)
		{
			// Glow likewise takes the diffuse colour even from a line that follows blendmode=3.
			const Vec4 color = material->GetColor();
			material->SetEmission(color.x, color.y, color.z);
		}
		if (emissive && !emissionpath.empty())
		{
			if (auto texture = LoadTexture(emissionpath, 0)) material->SetTexture(texture, MATERIAL_EMISSION);
		}
		return true;
	}
}
