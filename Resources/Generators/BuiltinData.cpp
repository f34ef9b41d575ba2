// Writes the built-in data files the engine carries: the lighting lookup table with its side file
// and the terrain patch meshes. Run by the build; the output folder is the only argument.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
	constexpr int TableSize = 512;
	constexpr int Samples = 256;
	constexpr double Pi = 3.14159265358979323846;

	bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		std::FILE* file = std::fopen(path.c_str(), "wb");
		if (file == nullptr) return false;
		const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
		return std::fclose(file) == 0 && whole;
	}

	void Put32(std::vector<uint8_t>& bytes, uint32_t value)
	{
		for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
	}

	void Put16(std::vector<uint8_t>& bytes, uint16_t value)
	{
		bytes.push_back(uint8_t(value));
		bytes.push_back(uint8_t(value >> 8));
	}

	double RadicalInverse(uint32_t bits)
	{
		bits = (bits << 16u) | (bits >> 16u);
		bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
		bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
		bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
		bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
		return double(bits) * 2.3283064365386963e-10;
	}

	double SmithG1(double ndot, double k)
	{
		return ndot / (ndot * (1.0 - k) + k);
	}

	// The split-sum scale (first) and bias (second) of the GGX specular term for one view angle
	// and roughness, integrated by importance sampling the GGX distribution.
	void IntegrateBrdf(double ndotv, double roughness, double& scale, double& bias)
	{
		const double vx = std::sqrt(1.0 - ndotv * ndotv);
		const double vz = ndotv;
		const double alpha = roughness * roughness;
		const double k = alpha / 2.0;
		scale = 0.0;
		bias = 0.0;
		for (int i = 0; i < Samples; ++i)
		{
			const double u = (i + 0.5) / Samples;
			const double w = RadicalInverse(uint32_t(i));
			const double phi = 2.0 * Pi * u;
			const double costheta = std::sqrt((1.0 - w) / (1.0 + (alpha * alpha - 1.0) * w));
			const double sintheta = std::sqrt(1.0 - costheta * costheta);
			const double hx = sintheta * std::cos(phi);
			const double hy = sintheta * std::sin(phi);
			const double hz = costheta;
			const double vdoth = vx * hx + vz * hz;
			const double lz = 2.0 * vdoth * hz - vz;
			if (lz <= 0.0 || vdoth <= 0.0) continue;
			const double g = SmithG1(ndotv, k) * SmithG1(lz, k);
			const double visibility = g * vdoth / (hz * ndotv);
			const double fresnel = std::pow(1.0 - vdoth, 5.0);
			scale += (1.0 - fresnel) * visibility;
			bias += fresnel * visibility;
		}
		scale /= Samples;
		bias /= Samples;
	}

	uint8_t ToByte(double value)
	{
		const double clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
		return uint8_t(std::lround(clamped * 255.0));
	}

	// 128-byte header, then 512 x 512 pixels stored blue, green, red, 255: red is the scale and
	// green the bias; columns run over the cosine of the view angle, rows over the roughness.
	std::vector<uint8_t> BrdfTable()
	{
		std::vector<uint8_t> bytes = {'D', 'D', 'S', ' '};
		Put32(bytes, 124);                                 // header size
		Put32(bytes, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps, height, width, pitch, pixel format, mip count
		Put32(bytes, TableSize);                           // height
		Put32(bytes, TableSize);                           // width
		Put32(bytes, TableSize * 4);                       // pitch
		Put32(bytes, 0);                                   // depth
		Put32(bytes, 1);                                   // mipmap levels
		for (int i = 0; i < 11; ++i) Put32(bytes, 0);
		Put32(bytes, 32);                                  // pixel format size
		Put32(bytes, 0x40);                                // uncompressed RGB
		Put32(bytes, 0);                                   // no four-character code
		Put32(bytes, 32);                                  // bits per pixel
		Put32(bytes, 0x00FF0000);
		Put32(bytes, 0x0000FF00);
		Put32(bytes, 0x000000FF);
		Put32(bytes, 0);                                   // no alpha
		Put32(bytes, 0x1000);                              // a texture
		for (int i = 0; i < 4; ++i) Put32(bytes, 0);
		bytes.reserve(bytes.size() + std::size_t(TableSize) * TableSize * 4);
		for (int row = 0; row < TableSize; ++row)
		{
			const double roughness = (row + 0.5) / TableSize;
			for (int column = 0; column < TableSize; ++column)
			{
				const double ndotv = (column + 0.5) / TableSize;
				double scale = 0.0;
				double bias = 0.0;
				IntegrateBrdf(ndotv, roughness, scale, bias);
				bytes.push_back(0);
				bytes.push_back(ToByte(bias));
				bytes.push_back(ToByte(scale));
				bytes.push_back(255);
			}
		}
		return bytes;
	}

	std::vector<uint8_t> BrdfMeta()
	{
		const std::string text = "{\r\n    \"clamp\": [true, true],\r\n    \"filter\": 1\r\n}";
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	// One level of a terrain patch: a 64 x 64 cell square whose 256 edge positions (every integer
	// point of its sides) are vertices at every level, so neighbours of any two levels meet without
	// cracks. Level 1 is the full 65 x 65 grid, each cell split along its diagonal from (x, z) to
	// (x + 1, z + 1). Coarser levels put their interior vertices at the centres of cells step units
	// wide (a k x k grid, k = 64 / step), join those as a grid split the same way, and fill the ring
	// between that grid and the edges side by side. Every triangle (a, b, c) turns so that
	// (b - a) x (c - a) points up, +y, with x and z the first and second byte of a vertex.
	class PatchBuilder
	{
	public:
		std::vector<uint8_t> indices;
		std::vector<uint8_t> vertices;

		uint16_t Vertex(int x, int z)
		{
			vertices.push_back(uint8_t(x));
			vertices.push_back(uint8_t(z));
			positions.push_back({x, z});
			return uint16_t(positions.size() - 1);
		}

		void Triangle(uint16_t a, uint16_t b, uint16_t c)
		{
			const auto& pa = positions[a];
			const auto& pb = positions[b];
			const auto& pc = positions[c];
			// The y component of (b - a) x (c - a) in the x, z plane.
			const long up = long(pb[1] - pa[1]) * (pc[0] - pa[0]) - long(pb[0] - pa[0]) * (pc[1] - pa[1]);
			if (up < 0) std::swap(b, c);
			for (uint16_t index : {a, b, c}) Put16(indices, index);
		}

		// A grid of side x side vertices at origin + step * (column, row), each cell split from its
		// lower to its upper corner; returns the first vertex (row-major).
		uint16_t Grid(int side, int origin, int step)
		{
			const uint16_t first = uint16_t(positions.size());
			for (int row = 0; row < side; ++row)
				for (int column = 0; column < side; ++column) Vertex(origin + column * step, origin + row * step);
			for (int row = 0; row + 1 < side; ++row)
			{
				for (int column = 0; column + 1 < side; ++column)
				{
					const uint16_t a = uint16_t(first + row * side + column);
					const uint16_t b = uint16_t(a + 1);
					const uint16_t d = uint16_t(a + side);
					const uint16_t c = uint16_t(d + 1);
					Triangle(a, b, c);
					Triangle(a, c, d);
				}
			}
			return first;
		}

		// Joins two parallel rows of vertices, given in order along the row, with a zipper that
		// always advances the row whose next vertex comes first (the outer one on a tie).
		void Zip(const std::vector<uint16_t>& outer, const std::vector<uint16_t>& inner, int axis)
		{
			size_t i = 0;
			size_t j = 0;
			while (i + 1 < outer.size() || j + 1 < inner.size())
			{
				const bool advanceOuter = j + 1 >= inner.size() ||
					(i + 1 < outer.size() && positions[outer[i + 1]][axis] <= positions[inner[j + 1]][axis]);
				if (advanceOuter)
				{
					Triangle(outer[i], outer[i + 1], inner[j]);
					++i;
				}
				else
				{
					Triangle(outer[i], inner[j + 1], inner[j]);
					++j;
				}
			}
		}

	private:
		std::vector<std::array<int, 2>> positions;
	};

	void Patch(int level, std::vector<uint8_t>& indices, std::vector<uint8_t>& vertices)
	{
		PatchBuilder patch;
		const int step = 1 << (level - 1);
		if (level == 1)
			patch.Grid(65, 0, 1);
		else
		{
			const int side = 64 / step;
			const uint16_t inner = patch.Grid(side, step / 2, step);
			// The edge vertices, each once: the corners belong to the rows along x.
			std::vector<uint16_t> bottom, top, left, right;
			for (int x = 0; x <= 64; ++x) bottom.push_back(patch.Vertex(x, 0));
			for (int x = 0; x <= 64; ++x) top.push_back(patch.Vertex(x, 64));
			left.push_back(bottom.front());
			right.push_back(bottom.back());
			for (int z = 1; z < 64; ++z)
			{
				left.push_back(patch.Vertex(0, z));
				right.push_back(patch.Vertex(64, z));
			}
			left.push_back(top.front());
			right.push_back(top.back());
			std::vector<uint16_t> innerBottom, innerTop, innerLeft, innerRight;
			for (int i = 0; i < side; ++i)
			{
				innerBottom.push_back(uint16_t(inner + i));
				innerTop.push_back(uint16_t(inner + (side - 1) * side + i));
				innerLeft.push_back(uint16_t(inner + i * side));
				innerRight.push_back(uint16_t(inner + i * side + side - 1));
			}
			patch.Zip(bottom, innerBottom, 0);
			patch.Zip(top, innerTop, 0);
			patch.Zip(left, innerLeft, 1);
			patch.Zip(right, innerRight, 1);
		}
		indices = std::move(patch.indices);
		vertices = std::move(patch.vertices);
	}
}

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
		return 2;
	}
	const std::string folder = argv[1];
	bool ok = WriteFile(folder + "/lut_ggx.dds", BrdfTable());
	ok = WriteFile(folder + "/lut_ggx.dds.meta", BrdfMeta()) && ok;
	for (int patch = 1; patch <= 5; ++patch)
	{
		std::vector<uint8_t> indices;
		std::vector<uint8_t> vertices;
		Patch(patch, indices, vertices);
		const std::string name = folder + "/patch" + std::to_string(patch);
		ok = WriteFile(name + ".indicearray", indices) && ok;
		ok = WriteFile(name + ".vertexarray", vertices) && ok;
	}
	if (!ok) std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], folder.c_str());
	return ok ? 0 : 1;
}
