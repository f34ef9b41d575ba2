#include "Window.h"

#include <algorithm>

#include "../Core/GameEngine.h"
#include "EventId.h"
#include "Painter.h"

// How a window without a framebuffer shows its interfaces: everything is drawn into the
// painter's back buffer, and Paint hands the painted rectangle to the desktop to show.
namespace Orvex
{
	Painter& Window::GetPainter()
	{
		if (painter == nullptr) painter = std::make_unique<Painter>();
		return *painter;
	}

	void Window::Paint(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const iVec2 client = ClientSize();
		Painter& drawing = GetPainter();
		if (!drawing.BeginPaint(x, y, width, height, client.x, client.y))
		{
			EmitWindowEvent(EVENT_WINDOWPAINT, 0, x, y, width, height);
			return;
		}
		EmitWindowEvent(EVENT_WINDOWPAINT, 0, x, y, width, height);
		const Platform::CanvasRect part = drawing.GetPaintRect();
		Platform::Canvas& canvas = drawing.GetCanvas();
		Core::GameEngine* engine = FindGameEngine();
		if (handle != 0 && !part.Empty() && engine != nullptr && engine->HasDisplayBackend())
		{
			engine->GetDisplayBackend().Present(handle, reinterpret_cast<const uint32_t*>(canvas.GetData()), std::max(client.x, 1), std::max(client.y, 1), canvas.GetStride(),
				Platform::Rect{part.x, part.y, part.width, part.height});
		}
		drawing.EndPaint();
	}

	void Window::Invalidate(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (handle == 0 || width <= 0 || height <= 0) return;
		GetDisplayBackend().Invalidate(handle, Platform::Rect{x, y, width, height});
	}

	void Window::SetDoubleBuffered(bool value)
	{
		if (doublebuffered == value) return;
		doublebuffered = value;
		// Every paint goes through the back buffer here; changing the mode only makes it afresh.
		if (painter != nullptr) painter->DropBackBuffer();
	}

	bool Window::GetDoubleBuffered() const
	{
		return doublebuffered;
	}

	void Window::SetClipping(bool clipping) { GetPainter().SetClipping(clipping); }
	bool Window::GetClipping() const { return painter != nullptr && painter->GetClipping(); }
	void Window::SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height) { GetPainter().SetClipRect(x, y, width, height); }
	void Window::SetClipRect(const iVec4& rect) { GetPainter().SetClipRect(rect); }
	iVec4 Window::GetClipRect() const { return painter != nullptr ? painter->GetClipRect() : iVec4(); }
	void Window::SetColor(int32_t red, int32_t green, int32_t blue, int32_t which) { GetPainter().SetColor(red, green, blue, which); }
	void Window::SetColor(int32_t grey, int32_t which) { GetPainter().SetColor(grey, which); }
	void Window::SetGradientFill(bool gradient) { GetPainter().SetGradientFill(gradient); }
	void Window::Clear() { GetPainter().Clear(); }

	void Window::DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind, int32_t radius)
	{
		GetPainter().DrawRect(x, y, width, height, kind, radius);
	}

	void Window::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
	{
		GetPainter().DrawLine(x0, y0, x1, y1);
	}

	void Window::DrawPolygon(const std::vector<Vec2>& points, bool outline)
	{
		GetPainter().DrawPolygon(points, outline);
	}

	void Window::DrawText(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment)
	{
		GetPainter().DrawText(text, x, y, width, height, alignment);
	}

	void Window::DrawText(const String& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment)
	{
		GetPainter().DrawText(text, x, y, width, height, alignment);
	}

	int32_t Window::GetTextHeight(const std::shared_ptr<Font>& font, float size, int32_t bold)
	{
		return GetPainter().GetTextHeight(font, size, bold);
	}

	int32_t Window::GetLineHeight(const std::shared_ptr<Font>& font, float size, int32_t bold)
	{
		return GetPainter().GetLineHeight(font, size, bold);
	}

	int32_t Window::GetTextWidth(const std::shared_ptr<Font>& font, const WString& text, float size, int32_t bold)
	{
		return GetPainter().GetTextWidth(font, text, size, bold);
	}
}
