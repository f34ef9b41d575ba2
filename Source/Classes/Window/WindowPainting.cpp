/*
 * Turns a paint request into pixels on screen and supplies the drawing calls used to produce them.
 * Paint lets one paint run at a time and passes rectangles to PaintRect, which opens the painter,
 * emits the paint event and presents the result. The drawing calls share the window's one Painter,
 * so clip, colours and font carry over between calls. DrawWidget walks down the widget tree,
 * narrowing the allowed area at each level.
 */
#include "Window.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/Bitmap.h"
#include "../Core/GameEngine.h"
#include "../GUI/Interface.h"
#include "../GUI/Widget.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "EventId.h"
#include "Painter.h"

// How a window without a framebuffer shows its interfaces: everything is drawn into the
// painter's back buffer, and Paint hands the painted rectangle to the desktop to show.
namespace Orvex
{
	namespace
	{
		// Rounds to nearest, then clamps: 0.5 gives 128 (from 127.5) and 1.2 gives 255 instead of
		// 306.
		int32_t Byte(double value)
		{
			return std::clamp(int32_t(std::lround(value * 255.0)), 0, 255);
		}
	}

	Painter& Window::GetPainter()
	{
		if (painter == nullptr) painter = std::make_unique<Painter>();
		return *painter;
	}

	void Window::Paint(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// A framebuffer's window shows what the render thread presents; drawing here would cover it.
		if (!framebuffer.expired()) return;
		if (painting)
		{
			// Asked for while a paint is drawing: a widget or listener polled the messages
			// (setting the cursor does). The drawing state holds one rectangle and one clip, and
			// the widgets may be half rebuilt, so this one waits until that paint is over.
			if (width > 0 && height > 0)
			{
				// No width or height means nothing is waiting; merging with that empty rectangle
				// would stretch the area to the origin.
				if (paintlater.z <= 0 || paintlater.w <= 0)
					paintlater = iVec4(x, y, width, height);
				else
				{
					// Requests merge into their bounding box: (10, 10, 20, 20) and (25, 5, 10, 10)
					// become (10, 5, 25, 25).
					const int32_t left = std::min(paintlater.x, x);
					const int32_t top = std::min(paintlater.y, y);
					const int32_t right = std::max(paintlater.x + paintlater.z, x + width);
					const int32_t bottom = std::max(paintlater.y + paintlater.w, y + height);
					paintlater = iVec4(left, top, right - left, bottom - top);
				}
			}
			return;
		}
		// The destructor resets the flag even when drawing throws; left set, later calls to Paint
		// would only gather rectangles.
		struct Painting
		{
			bool& flag;
			explicit Painting(bool& flag) : flag(flag) { flag = true; }
			~Painting() { flag = false; }
		} during(painting);
		PaintRect(x, y, width, height);
		while (paintlater.z > 0 && paintlater.w > 0)
		{
			const iVec4 rect = paintlater;
			// Emptied before painting, not after, because PaintRect can bring in further requests
			// for the next turn.
			paintlater = iVec4();
			PaintRect(rect.x, rect.y, rect.z, rect.w);
		}
	}

	void Window::PaintRect(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Read once, before the event, so BeginPaint and Present use the same size even if a
		// listener resizes the window.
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
		// Presents only through a display backend that already exists, so painting does not bring
		// one into being.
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
	// Asking makes no painter; without one this is false and GetClipRect returns an empty
	// rectangle.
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

	// Blocks are painted in list order and the kids after them, so kids lie over their parent. The
	// clip is not restored on return, so a caller that goes on drawing must set its own.
	void Window::DrawWidget(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (!widget) return;
		std::shared_ptr<Interface> ui = widget->GetInterface();
		const float scale = ui ? ui->scale : 1.0f;
		const iVec2 at = widget->GetPosition(true);
		const iVec2 extent = widget->GetSize();
		const int32_t left = std::max(x, at.x);
		const int32_t top = std::max(y, at.y);
		const int32_t right = std::min(at.x + extent.x, x + width);
		const int32_t bottom = std::min(at.y + extent.y, y + height);
		// Nothing of a widget, kids included, leaves the area its parent allows.
		if (right - left < 1 || bottom - top < 1) return;
		Painter& drawing = GetPainter();
		drawing.SetClipRect(left, top, right - left, bottom - top);
		bool fontchosen = false;
		for (WidgetBlock& block : widget->GetBlocks())
		{
			if (block.color.w <= 0) continue;
			// An icon is rasterised again only when its effective scale changes. The scale is
			// stored first, so a failed attempt is not repeated at every paint. Coming before the
			// hidden test, this keeps a hidden block's size current too.
			if (block.icon && block.rasterscale != scale * block.iconscale)
			{
				block.rasterscale = scale * block.iconscale;
				block.pixmap = block.icon->Rasterize(block.rasterscale);
				block.size = block.pixmap ? block.pixmap->size : iVec2(0, 0);
			}
			if (block.hidden) continue;
			const int32_t bx = at.x + block.position.x;
			const int32_t by = at.y + block.position.y;
			// Touching edges count as outside: a block at 10 with width 5 is skipped when left is
			// 15.
			if (bx >= right || by >= bottom || bx + block.size.x <= left || by + block.size.y <= top) continue;
			drawing.SetClipRect(left, top, right - left, bottom - top);
			drawing.SetColor(Byte(block.color.x), Byte(block.color.y), Byte(block.color.z), 0);
			// SetColor leaves alpha alone, so it is set here: alpha 0.5 at opacity 0.5 gives 64.
			drawing.SetAlpha(Byte(double(block.color.w) * block.opacity), 0);
			if (block.pixmap)
			{
				std::shared_ptr<Platform::Bitmap> bitmap = block.pixmap->GetBitmap();
				if (!bitmap) continue;
				const float tint[4] = {block.color.x, block.color.y, block.color.z, block.color.w};
				drawing.DrawImage(*bitmap, bx, by, block.size.x, block.size.y, tint, block.filter == 0, int32_t(block.radius));
			}
			else if (block.istext)
			{
				// Chosen at the first visible text block and kept for the rest; kids draw after
				// this loop, so their fonts cannot intervene.
				if (!fontchosen)
				{
					drawing.SelectFont(nullptr, scale * widget->GetFontScale(), widget->GetFontBold() ? 1 : 0);
					fontchosen = true;
				}
				drawing.DrawText(block.text, bx, by, block.size.x, block.size.y, block.alignment);
			}
			else
			{
				const double opacity = block.opacity;
				// Colour 2 is colour 1 scaled by opacity: red 1 at opacity 0.5 gives 255 and 128.
				drawing.SetColor(Byte(block.color.x * opacity), Byte(block.color.y * opacity), Byte(block.color.z * opacity), 1);
				drawing.SetAlpha(Byte(double(block.color.w) * opacity), 1);
				const int32_t kind = block.wireframe ? 1 : (block.opacity < 1 ? 2 : 0);
				drawing.DrawRect(bx, by, block.size.x, block.size.y, kind, int32_t(block.radius));
			}
		}
		const iVec4 padding = widget->GetPadding();
		// Padding runs left, right, top, bottom: with 4 and 6 at the sides, a widget at 100 and
		// 200 wide leaves its kids 104 to 294.
		const int32_t cleft = std::max(left, at.x + padding.x);
		const int32_t ctop = std::max(top, at.y + padding.z);
		const int32_t cright = std::min(right, at.x + extent.x - padding.y);
		const int32_t cbottom = std::min(bottom, at.y + extent.y - padding.w);
		if (cright <= cleft || cbottom <= ctop) return;
		// The copy keeps the kids alive and the loop valid if drawing one changes the widget's
		// list.
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(widget->GetKids()))
		{
			if (kid && !kid->GetHidden(false)) DrawWidget(kid, cleft, ctop, cright - cleft, cbottom - ctop);
		}
	}
}
