#pragma once

// Texts the models subsystem prints or raises, each kept once here.

namespace Orvex::ModelsMessages
{
	inline constexpr char16_t PolygonMismatch[] = u"Mesh polygon vertices do not match.";
	inline constexpr char16_t WrongPolygonIndices[] = u"Wrong number of polygon indices.";
	inline constexpr char16_t SameVertexRepeated[] = u"Error: Polygon uses same vertex multiple times";
	inline constexpr char16_t InvalidIndexCount[] = u"Error: Invalid mesh indices array size.";
	inline constexpr char16_t IndexOutOfRange[] = u"Error: Indice out of range.";
	inline constexpr char16_t VertexUsedTwice[] = u"Error: Polygon uses vertex more than once.";
	inline constexpr char16_t VertexArrayTooBig[] = u"Vertex array too big";
	inline constexpr char16_t IndiceArrayTooBig[] = u"Indice array too big";
	inline constexpr char16_t TexCoordSetOutOfRange[] = u"Index out of range";
	inline constexpr char16_t LodModelEmpty[] = u"Error: Lod model contains no LODs.";
	// Followed by a blank and the path (without the current folder) in double quotes.
	inline constexpr char16_t LoadingModel[] = u"Loading model";
	inline constexpr char16_t DeletingModel[] = u"Deleting model";
	inline constexpr char16_t FailedToLoadModel[] = u"Error: Failed to load model";
	// Followed by the path in double quotes.
	inline constexpr char16_t SavingModel[] = u"Saving model ";
	inline constexpr char16_t LodHierarchyMismatch[] = u"Error: Lod model hierarchy does not match base level.";
	inline constexpr char16_t BoneIndexOutOfRange[] = u"Index out of range.";
	inline constexpr char16_t BoneDoesNotExist[] = u"Bone does not exist.";
	inline constexpr char16_t BoneSlotOutOfRange[] = u"Warning: Bone id outside the 256 slots of a skeleton; the bone writes no record.";
	// Followed by the character's code in decimal and a full stop.
	inline constexpr char16_t FontMissingCharacter[] = u"Error: Font is missing character ";
	inline constexpr char16_t FontIsNull[] = u"Font is NULL";
	// Legacy chunked model files.
	inline constexpr char16_t UnknownChunk[] = u"Unknown chunk in model file.";
	inline constexpr char16_t EntityHierarchyError[] = u"Error: Entity hierarchy error.";
	inline constexpr char16_t ChunkTooShort[] = u"Error: Model file chunk is shorter than what it holds.";
	inline constexpr char16_t ChunkIndexPastVertices[] = u"Error: Model file surface has an index past its vertices.";
}
