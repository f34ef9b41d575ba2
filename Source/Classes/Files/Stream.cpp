#include "Stream.h"

#include <cstring>
#include <vector>

#include "../../Platform/FileSystem.h"
#include "../Core/Unicode.h"
#include "Buffer.h"
#include "FilesMessages.h"
#include "Path.h"
#include "Print.h"
#include "StreamBuffer.h"

namespace Orvex
{
	namespace
	{
		// Every path this file hands to the system passes through here: separators and the
		// case-insensitive lookup of data made on Windows.
		std::string StreamSystemPath(const WString& path)
		{
			return Core::ResolvePath(path);
		}

		uint64_t FileLength(std::FILE* file)
		{
			const off_t start = ftello(file);
			if (start < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
			const off_t end = ftello(file);
			fseeko(file, start, SEEK_SET);
			return end < 0 ? 0 : static_cast<uint64_t>(end);
		}
	}

	Stream::Stream() = default;

	Stream::~Stream()
	{
		if (file == nullptr) return;
		// Nothing may be thrown from here: the failure is printed instead (the narrow form, which
		// does not start the engine from a destructor).
		if (std::fclose(file) != 0) Print(Utf16ToUtf8(FilesMessages::CloseError));
		file = nullptr;
	}

	const WString& Stream::path() const
	{
		return streampath;
	}

	void Stream::SetPath(const WString& path)
	{
		streampath = path;
	}

	const WString& Stream::GetPackagePath() const
	{
		return packagepath;
	}

	void Stream::SetPackagePath(const WString& path)
	{
		packagepath = path;
	}

	void Stream::SetPermissions(bool read, bool write)
	{
		readpermission = read;
		writepermission = write;
	}

	bool Stream::CanRead() const
	{
		return readpermission;
	}

	bool Stream::CanWrite() const
	{
		return writepermission;
	}

	void Stream::AttachFile(std::FILE* newfile, bool read, bool write, const WString& path)
	{
		Close();
		file = newfile;
		readpermission = read;
		writepermission = write;
		streampath = path;
		position = 0;
		lastoperation = 0;
		size = file != nullptr ? FileLength(file) : 0;
	}

	uint64_t Stream::Remaining()
	{
		const uint64_t at = GetPosition();
		const uint64_t end = GetSize();
		return at >= end ? 0 : end - at;
	}

	uint64_t Stream::GetPosition()
	{
		return position;
	}

	void Stream::Seek(uint64_t newposition)
	{
		if (newposition == position) return;
		if (newposition > GetSize()) RuntimeError(FilesMessages::SeekOutOfBounds);
		if (file == nullptr)
		{
			position = newposition;
			return;
		}
		if (fseeko(file, static_cast<off_t>(newposition), SEEK_SET) != 0)
		{
			const off_t current = ftello(file);
			if (current >= 0) position = static_cast<uint64_t>(current);
			return;
		}
		position = newposition;
	}

	uint64_t Stream::GetSize()
	{
		return size;
	}

	bool Stream::Eof()
	{
		return GetPosition() >= GetSize();
	}

	bool Stream::Extend(uint64_t newsize)
	{
		Seek(GetSize());
		while (GetSize() < newsize) WriteByte(0);
		return true;
	}

	void Stream::Close()
	{
		if (file == nullptr) return;
		std::FILE* closing = file;
		file = nullptr;
		lastoperation = 0;
		if (std::fclose(closing) != 0) RuntimeError(FilesMessages::CloseError);
	}

	uint64_t Stream::Read(void* destination, uint64_t count)
	{
		if (count == 0) return 0;
		if (count > Remaining()) RuntimeError(FilesMessages::EndOfFile);
		if (!readpermission) RuntimeError(FilesMessages::NoReadPermission);
		if (file == nullptr) RuntimeError(FilesMessages::StreamClosed);
		if (lastoperation == 2) Flush();
		lastoperation = 1;
		// A stream belongs to one thread, so the run time's per-call locking buys nothing.
		const std::size_t got = fread_unlocked(destination, 1, count, file);
		// The file has moved by what arrived; the position follows it so later seeks stay true.
		position += got;
		if (got < count) RuntimeError(FilesMessages::ReadError);
		return count;
	}

	uint64_t Stream::Write(const void* source, uint64_t count)
	{
		if (count == 0) return 0;
		if (!writepermission) RuntimeError(FilesMessages::NoWritePermission);
		if (file == nullptr) RuntimeError(FilesMessages::StreamClosed);
		if (lastoperation == 1) Flush();
		const std::size_t put = fwrite_unlocked(source, 1, count, file);
		lastoperation = 2;
		// Only what the system took counts: a short write must not report bytes that are not there.
		position += put;
		if (position > size) size = position;
		if (put < count) RuntimeError(FilesMessages::WriteError);
		return count;
	}

	uint64_t Stream::WriteBuffer(std::shared_ptr<Buffer> buffer, uint64_t offset, uint64_t count)
	{
		const uint64_t available = buffer ? buffer->GetSize() : 0;
		if (offset > available || count > available - offset) RuntimeError(FilesMessages::IllegalWriteSize);
		if (count == 0) return 0;
		if (std::dynamic_pointer_cast<StreamBuffer>(buffer))
		{
			// A window holds no memory of its own: its bytes come from its stream one at a time.
			for (uint64_t i = 0; i < count; ++i) WriteByte(buffer->PeekByte(offset + i));
			return count;
		}
		const auto* data = static_cast<const uint8_t*>(buffer->GetData());
		if (data == nullptr) RuntimeError(FilesMessages::IllegalWriteSize);
		return Write(data + offset, count);
	}

	void Stream::ReadFallback(void* value, uint64_t width)
	{
		if (width == 1)
		{
			Read(value, 1);
			return;
		}
		const uint64_t left = Remaining();
		if (left < width)
		{
			uint8_t partial[sizeof(double)];
			if (left > 0) Read(partial, left);
			return;
		}
		Read(value, width);
	}

	String Stream::ReadString(int32_t maxlength)
	{
		std::string text;
		if (Eof()) return String(std::move(text));
		while (true)
		{
			const uint8_t b = ReadByte();
			if (b == 0) break;
			text.push_back(static_cast<char>(b));
			if (maxlength >= 1 && text.size() >= static_cast<std::size_t>(maxlength)) break;
			if (Eof()) break;
		}
		return String(std::move(text));
	}

	WString Stream::ReadWString(int32_t maxlength)
	{
		std::u16string text;
		while (!Eof())
		{
			// A lone byte before the end can never complete a unit: consume it so that loops
			// reading until Eof come to an end.
			if (Remaining() < 2)
			{
				ReadByte();
				break;
			}
			const uint16_t unit = ReadShort();
			if (unit == 0) break;
			text.push_back(static_cast<char16_t>(unit));
			if (maxlength >= 1 && text.size() >= static_cast<std::size_t>(maxlength)) break;
		}
		return WString(std::move(text));
	}

	String Stream::ReadLine()
	{
		std::string text;
		while (!Eof())
		{
			const uint8_t b = ReadByte();
			if (b == 0 || b == 10) break;
			if (b == 13)
			{
				if (!Eof())
				{
					const uint64_t mark = GetPosition();
					if (ReadByte() != 10) Seek(mark);
				}
				break;
			}
			text.push_back(static_cast<char>(b));
		}
		return String(std::move(text));
	}

	WString Stream::ReadWLine()
	{
		std::u16string text;
		while (!Eof())
		{
			if (Remaining() < 2)
			{
				ReadByte();
				break;
			}
			const uint16_t unit = ReadShort();
			if (unit == 0 || unit == 10) break;
			if (unit == 13)
			{
				if (!Eof())
				{
					const uint64_t mark = GetPosition();
					if (ReadShort() != 10) Seek(mark);
				}
				break;
			}
			text.push_back(static_cast<char16_t>(unit));
		}
		return WString(std::move(text));
	}

	void Stream::WriteByte(int32_t value)
	{
		const uint8_t b = static_cast<uint8_t>(value);
		Write(&b, 1);
	}

	void Stream::WriteShort(int32_t value)
	{
		const uint16_t unit = static_cast<uint16_t>(value);
		Write(&unit, sizeof(unit));
	}

	void Stream::WriteInt(int32_t value)
	{
		Write(&value, sizeof(value));
	}

	void Stream::WriteFloat(float value)
	{
		Write(&value, sizeof(value));
	}

	void Stream::WriteDouble(double value)
	{
		Write(&value, sizeof(value));
	}

	void Stream::WriteString(const String& text, bool terminate)
	{
		Write(text.data(), text.size());
		if (terminate) WriteByte(0);
	}

	void Stream::WriteWString(const WString& text, bool terminate)
	{
		Write(text.data(), text.size() * 2);
		if (terminate) WriteShort(0);
	}

	void Stream::WriteLine(const String& text)
	{
		Write(text.data(), text.size());
		WriteByte(13);
		WriteByte(10);
	}

	void Stream::WriteWLine(const WString& text)
	{
		for (const char16_t unit : text) WriteShort(unit);
		WriteShort(10);
	}

	void Stream::Flush()
	{
		Assert(file != nullptr);
		// Pending output the system refused is lost data: report it as a failed write.
		if (std::fflush(file) != 0) RuntimeError(FilesMessages::WriteError);
		lastoperation = 0;
	}

	std::shared_ptr<Stream> OpenFileStream(const WString& path, const char* mode)
	{
		const std::string_view m(mode != nullptr ? mode : "");
		const bool update = m.find('+') != std::string_view::npos;
		const bool read = m.starts_with('r') || update;
		const bool write = !m.starts_with('r') || update;
		const std::string systempath = StreamSystemPath(path);
		// Folders, pipes and sockets are refused: a folder's "size" is whatever the file system
		// says, and a pipe without a writer would never open.
		std::FILE* file = Platform::OpenFile(systempath, mode);
		if (file == nullptr) return nullptr;
		auto stream = std::make_shared<Stream>();
		stream->AttachFile(file, read, write, path);
		return stream;
	}

	bool ReplaceFile(const WString& path, const std::function<void(Stream&)>& write)
	{
		Platform::Replacement replacement;
		if (!Platform::BeginReplace(StreamSystemPath(path), replacement)) return false;
		std::FILE* file = fdopen(replacement.fd, "wb");
		if (file == nullptr)
		{
			Platform::CancelReplace(replacement);
			return false;
		}
		// The stream closes the descriptor from here on.
		replacement.fd = -1;
		auto stream = std::make_shared<Stream>();
		stream->AttachFile(file, false, true, path);
		bool synced = false;
		try
		{
			write(*stream);
			stream->Flush();
			// The new bytes must be on the disk before the rename makes them the file's.
			synced = Platform::SyncFile(file);
			stream->Close();
		}
		catch (...)
		{
			try
			{
				stream->Close();
			}
			catch (...)
			{
			}
			Platform::CancelReplace(replacement);
			throw;
		}
		if (!synced)
		{
			Platform::CancelReplace(replacement);
			return false;
		}
		return Platform::FinishReplace(replacement);
	}
}
