-- A script that builds a window with one widget of each kind on a real X server and checks
-- what scripts see of them. ScriptWindowTests runs it with these globals set beforehand:
-- outdir (a scratch folder) and TypeName (value -> the script type name it carries).

local NOMATCH = "sol: no matching function call takes this number of arguments and the specified types"
local UTF8 = "Caf\195\169 \226\130\172 \240\159\152\128" -- two-, three- and four-byte characters

local function check(condition, what)
	if not condition then error(what, 2) end
end

-- Lets the window procedure, the painting and the listeners run for a while.
function pump(ms)
	local start = Millisecs()
	repeat
		PeekEvent()
		Sleep(5)
	until Millisecs() - start >= ms
end

local function drain()
	pump(150)
	while PeekEvent() do WaitEvent() end
end

win = CreateWindow("Widgets from a script " .. UTF8, 60, 60, 720, 480, GetDisplays()[1], WINDOW_TITLEBAR + WINDOW_CLIENTCOORDS)
check(win ~= nil, "no window")
check(win:debug().text == "Widgets from a script " .. UTF8, "window title")
check(win:ClientSize().x == 720 and win:ClientSize().y == 480, "client size")
check(win.display == GetDisplays()[1], "display")
ui = CreateInterface(win)
check(ui.window == win, "interface window")
check(ui.font == nil, "a window interface draws with the window's font")
local root = ui.root

-- One widget of each kind, each with the script type the kind is registered under.
-- A menu under a widget that is no menu is the window's menu bar, across the top.
menu = CreateMenu("", root)
CreateMenu("File", menu)
CreateMenu("Edit", menu)
button = CreateButton("OK", 20, 40, 120, 32, root)
combo = CreateComboBox(160, 42, 160, 28, root)
label = CreateLabel("Label", 340, 44, 200, 24, root)
list = CreateListBox(20, 90, 200, 120, root)
panel = CreatePanel(240, 90, 200, 120, root, PANEL_BORDER)
progress = CreateProgressBar(460, 90, 240, 20, root)
slider = CreateSlider(460, 130, 240, 30, root)
tabber = CreateTabber(20, 230, 300, 120, root)
area = CreateTextArea(340, 230, 360, 120, root)
field = CreateTextField(20, 370, 300, 28, root)
tree = CreateTreeView(340, 370, 360, 90, root)
local kinds = {
	{button, "ButtonClass"}, {combo, "ComboBoxClass"}, {label, "LabelClass"}, {list, "ListBoxClass"},
	{menu, "MenuClass"}, {panel, "PanelClass"}, {progress, "ProgressBarClass"}, {slider, "SliderClass"},
	{tabber, "Tabberlass"}, {area, "TextAreaClass"}, {field, "TextFieldClass"}, {tree, "TreeViewClass"},
}
for _, kind in ipairs(kinds) do
	check(kind[1] ~= nil, "not made: " .. kind[2])
	check(TypeName(kind[1]) == kind[2], kind[2] .. " made as " .. tostring(TypeName(kind[1])))
	check(type(_G[kind[2]]) == "table", "no global " .. kind[2])
	check(TypeName(Widget(kind[1])) == "WidgetClass", "Widget cast of " .. kind[2])
end
check(TabberClass == nil, "the tabber has one name only")
check(field.style == TEXTFIELD_DEFAULT and TEXTFIELD_DEFAULT == 24, "text field default style")
drain()

-- Items count from 1 in scripts and 0 clears; AddItem answers the engine's index.
for _, widget in ipairs({list, combo, tabber}) do
	check(widget:AddItem("First") == 0, "first index")
	check(widget:AddItem(UTF8, true) == 1, "second index")
	check(widget:GetSelectedItem() == 2, "selected after AddItem")
	widget:SelectItem(1)
	check(widget:GetSelectedItem() == 1, "SelectItem(1)")
	check(widget.items[2].text == UTF8, "item text")
end
list:SelectItem(0)
check(list:GetSelectedItem() == 0, "0 clears the list box")
-- Past the end is the widget's own error (a list box ignores it instead).
local ok, message = pcall(tabber.SelectItem, tabber, 3)
check(not ok and message:find("Index out of range.", 1, true), "past the end: " .. tostring(message))

-- A call no form accepts raises the binding layer's message, exactly.
for _, call in ipairs({
	function() return CreateComboBox(0, 0, 10, 10, root, 0) end,
	function() return button:SetColor(1, 0) end,
	function() return CreateButton("x", 0, 0, 10, 10) end,
	function() return ListenEvent(EVENT_WIDGETACTION) end,
}) do
	local ok, message = pcall(call)
	check(not ok and message == NOMATCH, "no-match message: " .. tostring(message))
end

-- Raw field writes neither clamp nor repaint; the methods do both.
slider:SetRange(0, 100)
slider:SetValue(80)
drain()
local painted = {}
ListenEvent(EVENT_WINDOWPAINT, win, function(event)
	local at, size = slider:GetPosition(true), slider:GetSize()
	local x, y, w, h = event.position.x, event.position.y, event.size.x, event.size.y
	if x < at.x + size.x and at.x < x + w and y < at.y + size.y and at.y < y + h then painted[#painted + 1] = event end
end)
slider.range = dVec2(0, 10)
slider.style = SLIDER_DEFAULT
pump(300)
check(slider:GetValue() == 80, "the raw range write clamped")
check(slider.range.y == 10 and slider:GetRange().y == 10, "range read back")
check(#painted == 0, "the raw range write repainted " .. #painted .. " times")
slider:SetRange(0, 50)
pump(300)
check(slider:GetValue() == 50, "SetRange did not clamp")
check(#painted > 0, "SetRange did not repaint")

-- Text crosses as UTF-8 both ways.
for _, widget in ipairs({button, label, field, area}) do
	widget.text = UTF8
	check(widget.text == UTF8 and widget:GetText() == UTF8, "text of " .. TypeName(widget))
end
check(CreateLabel(UTF8, 10, 10, 180, 24, panel):GetText() == UTF8, "Create text")
label.text = "Label " .. UTF8

-- Script listeners: a widget's action reaches them with the widget as source.
actions = {}
ListenEvent(EVENT_WIDGETACTION, button, function(event, extra)
	actions[#actions + 1] = extra .. ":" .. tostring(event.source == button) .. ":" .. tostring(event:debug().source == button)
end, "button")

-- SaveTexture takes the pixmaps of a table and skips everything else in it.
local image = CreatePixmap(16, 16)
for y = 0, 15 do
	for x = 0, 15 do image:WritePixel(x, y, Rgba(40 + x * 12, 90, 200 - y * 8, 255)) end
end
button.pixmap = image
check(button.pixmap == image, "button pixmap")
local mixed = {button.pixmap, "text", 42, CreatePixmap(8, 8), root, {}, true, CreatePixmap(4, 4), ui}
check(SaveTexture(outdir .. "/mixed.dds", TEXTURE_2D, mixed, 1, 4) == true, "SaveTexture from a mixed table")
check(LoadPixmap(outdir .. "/mixed.dds", 3, 1, 4).size.x == 4, "third level")
check(SaveTexture(outdir .. "/none.dds", TEXTURE_2D, {"text", root, 1}) == false, "a table without pixmaps")

-- The blocks a widget drew, as copies.
drain()
local caption
for _, block in ipairs(button.blocks) do
	if block.text == UTF8 then caption = block end
end
check(caption ~= nil and not caption.hidden, "button caption block")
caption.text = "changed"
check(button:GetText() == UTF8, "a block copy changed the button")
