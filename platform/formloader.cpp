#include "platform/formloader.h"

#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QResource>
#include <QSet>
#include <QWidget>

namespace {

// Reads one object of a definition, remembering which keys it used, so that
// every key it does not know can be reported.
class Reader {
public:
    static constexpr int coordinateLimit = 32767;

    Reader(const QJsonObject& object, const String& file, const String& control)
        : object_(object), file_(file), control_(control) {}

    const String& Control() const { return control_; }

    // Reads the component's name, which the messages name from then on.
    String Name()
    {
        const String name = Str("Name");
        if (!name.isEmpty())
            control_ = name;
        return name;
    }

    bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }

    QJsonValue Value(const char* key)
    {
        used_.insert(QLatin1String(key));
        return object_.value(QLatin1String(key));
    }

    QJsonValue Required(const char* key)
    {
        if (!Has(key))
            Fail(key, QStringLiteral("缺少此项"));
        return Value(key);
    }

    int Int(const char* key)
    {
        const QJsonValue v = Required(key);
        if (!v.isDouble() || v.toDouble() != double(v.toInt()))
            Fail(key, QStringLiteral("应为整数"));
        return v.toInt();
    }

    // An integer from `low` to `high`, the bounds included.
    int Int(const char* key, int low, int high)
    {
        const int value = Int(key);
        if (value < low || value > high)
            Fail(key, QStringLiteral("%1 超出范围 %2 到 %3").arg(value).arg(low).arg(high));
        return value;
    }

    // A position or size: what a window system of 16-bit coordinates can
    // place. Within it the sums the forms make (a control's right edge, a
    // client height with its menu bar) cannot overflow.
    int Coordinate(const char* key) { return Int(key, -coordinateLimit, coordinateLimit); }
    int Extent(const char* key) { return Int(key, 0, coordinateLimit); }

    bool Bool(const char* key)
    {
        const QJsonValue v = Required(key);
        if (!v.isBool())
            Fail(key, QStringLiteral("应为 true 或 false"));
        return v.toBool();
    }

    String Str(const char* key)
    {
        const QJsonValue v = Required(key);
        if (!v.isString())
            Fail(key, QStringLiteral("应为文字"));
        return v.toString();
    }

    template <class E, size_t N>
    E Enum(const char* key, const std::pair<const char*, E> (&names)[N])
    {
        const String name = Str(key);
        for (const auto& [text, value] : names) {
            if (name == QLatin1String(text))
                return value;
        }
        Fail(key, QStringLiteral("未知的值 \"%1\"").arg(name));
    }

    // A set written as an array of names; the result is their flags or'd.
    template <class E, size_t N>
    unsigned Set(const char* key, const std::pair<const char*, E> (&names)[N])
    {
        const QJsonValue v = Required(key);
        if (!v.isArray())
            Fail(key, QStringLiteral("应为数组"));
        unsigned flags = 0;
        for (const QJsonValue& item : v.toArray()) {
            bool known = false;
            for (const auto& [text, value] : names) {
                if (item.toString() == QLatin1String(text)) {
                    flags |= value;
                    known = true;
                }
            }
            if (!known)
                Fail(key, QStringLiteral("未知的值 %1").arg(item.toString()));
        }
        return flags;
    }

    void Finish() const
    {
        for (auto it = object_.begin(); it != object_.end(); ++it) {
            if (!used_.contains(it.key()))
                Fail(it.key().toUtf8().constData(), QStringLiteral("未知的属性"));
        }
    }

    [[noreturn]] void Fail(const char* key, const String& what) const
    {
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：控件 %2，键 %3：%4")
                                   .arg(file_, control_, QString::fromUtf8(key), what));
    }

private:
    QJsonObject object_;
    String file_;
    String control_;
    QSet<QString> used_;
};

// Finds the handler `name` with the parameters an event passes; the
// definition's side of the binding is checked here, the code's by the compiler.
int handlerIndex(TForm& form, Reader& r, const char* key, const char* parameters)
{
    const String name = r.Str(key);
    const QByteArray signature = QMetaObject::normalizedSignature((name.toLatin1() + '(' + parameters + ')').constData());
    const QMetaObject* meta = form.metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    if (index >= 0)
        return index;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name.toLatin1())
            r.Fail(key, QStringLiteral("处理函数 %1 的参数应为 (%2)").arg(name, QLatin1String(parameters)));
    }
    r.Fail(key, QStringLiteral("%1 没有处理函数 %2").arg(QLatin1String(meta->className()), name));
}

// The event named by `key`, bound to the form's handler of that name, whose
// parameters after the sender are `parameters`.
template <class... Args>
std::function<void(TObject*, Args...)> boundHandler(TForm& form, Reader& r, const char* key, const char* parameters)
{
    const int index = handlerIndex(form, r, key, parameters);
    TForm* target = &form;
    return [target, index](TObject* sender, Args... args) {
        void* argv[] = {nullptr, &sender, &args...};
        QMetaObject::metacall(target, QMetaObject::InvokeMetaMethod, index, argv);
    };
}

TNotifyEvent notifyEvent(TForm& form, Reader& r, const char* key)
{
    return boundHandler<>(form, r, key, "TObject*");
}

TMouseMoveEvent mouseMoveEvent(TForm& form, Reader& r, const char* key)
{
    return boundHandler<TShiftState, int, int>(form, r, key, "TObject*,TShiftState,int,int");
}

TCloseEvent closeEvent(TForm& form, Reader& r, const char* key)
{
    return boundHandler<TCloseAction&>(form, r, key, "TObject*,TCloseAction&");
}

const std::pair<const char*, TAlign> alignNames[] = {
    {"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alClient", alClient},
};
const std::pair<const char*, TCursor> cursorNames[] = {
    {"crDefault", crDefault}, {"crArrow", crArrow}, {"crHandPoint", crHandPoint},
};
const std::pair<const char*, TPosition> positionNames[] = {
    {"poDesigned", poDesigned}, {"poDesktopCenter", poDesktopCenter},
};
const std::pair<const char*, TFormBorderStyle> borderStyleNames[] = {
    {"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable},
};
const std::pair<const char*, TBorderIcon> borderIconNames[] = {
    {"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize},
};

TColor readColor(Reader& r, const char* key)
{
    const QJsonValue v = r.Required(key);
    if (v.isString() && v.toString() == QLatin1String("clBtnFace"))
        return clBtnFace;
    if (v.isDouble() && v.toDouble() == double(v.toInt()) && v.toInt() >= 0 && v.toInt() <= 0xFFFFFF)
        return v.toInt();
    r.Fail(key, QStringLiteral("应为 0 到 16777215 的颜色值或 \"clBtnFace\""));
}

QFont readFont(Reader& parent, const char* key, const String& file)
{
    const QJsonValue v = parent.Required(key);
    if (!v.isObject())
        parent.Fail(key, QStringLiteral("应为对象"));
    Reader r(v.toObject(), file, parent.Control() + QLatin1Char('.') + QLatin1String(key));
    QFont font(r.Str("Name"));
    // A negative height is the character height in pixels.
    const int height = r.Coordinate("Height");
    if (height < 0)
        font.setPixelSize(-height);
    else if (height > 0)
        font.setPixelSize(height);
    r.Finish();
    return font;
}

// The common part of every visible control: its place, hint and events.
void readControl(TForm& form, Reader& r, TControl& control)
{
    if (r.Has("Align"))
        control.Align = r.Enum("Align", alignNames);
    const bool aligned = control.Align != alNone;
    const int left = aligned && !r.Has("Left") ? 0 : r.Coordinate("Left");
    const int top = aligned && !r.Has("Top") ? 0 : r.Coordinate("Top");
    const int width = control.Align == alClient && !r.Has("Width") ? 0 : r.Extent("Width");
    const int height = control.Align == alClient && !r.Has("Height") ? 0 : r.Extent("Height");
    control.setBounds(left, top, width, height);
    form.insertControl(&control);
    if (r.Has("Visible"))
        control.Visible = r.Bool("Visible");
    if (r.Has("Hint"))
        control.Hint = r.Str("Hint");
    if (r.Has("AccessibleName"))
        control.AccessibleName = r.Str("AccessibleName");
    if (r.Has("AccessibleDescription"))
        control.AccessibleDescription = r.Str("AccessibleDescription");
    if (r.Has("ShowHint"))
        control.ShowHint = r.Bool("ShowHint");
    if (r.Has("Cursor"))
        control.Cursor = r.Enum("Cursor", cursorNames);
    if (r.Has("TabStop"))
        control.TabStop = r.Bool("TabStop");
    if (r.Has("TabOrder"))
        control.TabOrder = r.Int("TabOrder");
    if (r.Has("OnClick"))
        control.OnClick = notifyEvent(form, r, "OnClick");
    if (r.Has("OnMouseMove"))
        control.OnMouseMove = mouseMoveEvent(form, r, "OnMouseMove");
}

// A component of kind T owned by the form, named as its definition says.
template <class T>
T* newComponent(TForm& form, Reader& r)
{
    auto* component = new T(&form);
    component->setObjectName(r.Control());
    return component;
}

// A control of kind T, placed and with its common keys read.
template <class T>
T* newControl(TForm& form, Reader& r)
{
    T* control = newComponent<T>(form, r);
    readControl(form, r, *control);
    return control;
}

void readPicture(Reader& parent, TImage& image, const String& file)
{
    const QJsonValue v = parent.Required("Picture");
    if (!v.isObject())
        parent.Fail("Picture", QStringLiteral("应为对象"));
    Reader r(v.toObject(), file, parent.Control() + QStringLiteral(".Picture"));
    const String name = r.Str("File");
    const int width = r.Int("Width");
    const int height = r.Int("Height");
    r.Finish();
    QFile picture(QStringLiteral(":/assets/") + name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !picture.open(QIODevice::ReadOnly))
        r.Fail("File", QStringLiteral("找不到图片 %1").arg(name));
    try {
        // The bytes are used where the resource holds them: no copy is kept.
        image.Picture.loadFromData(QResource(picture.fileName()).uncompressedData(), name);
    } catch (const EInvalidGraphic& e) {
        r.Fail("File", e.Message);
    }
    if (image.Picture.Width() != width || image.Picture.Height() != height)
        r.Fail("File", QStringLiteral("图片 %1 的大小为 %2×%3，而定义为 %4×%5")
                           .arg(name).arg(image.Picture.Width()).arg(image.Picture.Height()).arg(width).arg(height));
}

void readImage(TForm& form, Reader& r, const String& file)
{
    auto* image = newControl<TImage>(form, r);
    if (r.Has("Stretch"))
        image->Stretch = r.Bool("Stretch");
    if (r.Has("Picture")) {
        readPicture(r, *image, file);
        image->preparePicture();
    }
}

void readStatusBar(TForm& form, Reader& r)
{
    auto* bar = newControl<TStatusBar>(form, r);
    if (r.Has("SimplePanel"))
        bar->SimplePanel = r.Bool("SimplePanel");
    if (!bar->SimplePanel)
        r.Fail("SimplePanel", QStringLiteral("只支持一段文字的状态栏"));
    if (r.Has("SimpleText"))
        bar->SimpleText = r.Str("SimpleText");
}

void readMediaPlayer(TForm& form, Reader& r)
{
    auto* player = newComponent<TMediaPlayer>(form, r);
    player->Left = r.Coordinate("Left");
    player->Top = r.Coordinate("Top");
    player->Width = r.Extent("Width");
    player->Height = r.Extent("Height");
    if (r.Has("Visible"))
        player->Visible = r.Bool("Visible");
    if (r.Has("AutoOpen"))
        player->AutoOpen = r.Bool("AutoOpen");
    if (r.Has("FileName"))
        player->FileName = r.Str("FileName");
}

void readLabel(TForm& form, Reader& r)
{
    auto* label = newControl<TLabel>(form, r);
    if (r.Has("AutoSize"))
        label->AutoSize = r.Bool("AutoSize");
    if (label->AutoSize)
        r.Fail("AutoSize", QStringLiteral("只支持固定大小的标签"));
    if (r.Has("Caption"))
        label->Caption = r.Str("Caption");
}

void readEdit(TForm& form, Reader& r)
{
    auto* edit = newControl<TEdit>(form, r);
    if (r.Has("Text"))
        edit->Text = r.Str("Text");
}

void readButton(TForm& form, Reader& r)
{
    auto* button = newControl<TButton>(form, r);
    if (r.Has("Caption"))
        button->Caption = r.Str("Caption");
}

const std::pair<const char*, TOpenOption> openOptionNames[] = {
    {"ofReadOnly", ofReadOnly}, {"ofHideReadOnly", ofHideReadOnly}, {"ofPathMustExist", ofPathMustExist},
    {"ofFileMustExist", ofFileMustExist}, {"ofEnableSizing", ofEnableSizing},
};

void readOpenDialog(TForm& form, Reader& r)
{
    auto* dialog = newComponent<TOpenDialog>(form, r);
    if (r.Has("Options"))
        dialog->Options = r.Set("Options", openOptionNames);
    if (r.Has("Filter")) {
        dialog->Filter = r.Str("Filter");
        if (!nameFilters(dialog->Filter))
            r.Fail("Filter", QStringLiteral("应为成对的“说明|模式”，多个模式之间用分号隔开"));
    }
    if (r.Has("Title"))
        dialog->Title = r.Str("Title");
    if (r.Has("InitialDir"))
        dialog->InitialDir = r.Str("InitialDir");
}

// A menu level: each item an object with its name, caption, shortcut,
// handler and items of its own.
void readMenuItems(TForm& form, Reader& r, TMenuItem* parent, const String& file)
{
    const QJsonValue v = r.Required("Items");
    if (!v.isArray())
        r.Fail("Items", QStringLiteral("应为数组"));
    for (const QJsonValue& entry : v.toArray()) {
        if (!entry.isObject())
            r.Fail("Items", QStringLiteral("每一项应为对象"));
        Reader ir(entry.toObject(), file, r.Control() + QStringLiteral(".Items"));
        const String name = ir.Name();
        if (name.isEmpty() || form.findChild<TComponent*>(name))
            ir.Fail("Name", QStringLiteral("名字为空或重复"));
        auto* item = new TMenuItem(&form, parent);
        item->setObjectName(name);
        item->Caption = ir.Str("Caption");
        if (ir.Has("ShortCut")) {
            const int shortcut = ir.Int("ShortCut");
            if (shortCutToKey(shortcut).isEmpty())
                ir.Fail("ShortCut", QStringLiteral("无法识别的快捷键 %1").arg(shortcut));
            item->ShortCut = shortcut;
        }
        if (ir.Has("OnClick"))
            item->OnClick = notifyEvent(form, ir, "OnClick");
        if (ir.Has("Items"))
            readMenuItems(form, ir, item, file);
        ir.Finish();
        parent->add(item);
    }
}

const std::pair<const char*, bool> autoHotkeyNames[] = {{"maAutomatic", true}, {"maManual", false}};

void readMainMenu(TForm& form, Reader& r, const String& file)
{
    auto* menu = newComponent<TMainMenu>(form, r);
    if (r.Has("AutoHotkeys"))
        menu->AutoHotkeys = r.Enum("AutoHotkeys", autoHotkeyNames);
    readMenuItems(form, r, menu->Items(), file);
}

void readComponent(TForm& form, const QJsonValue& value, int position, const String& file)
{
    const String where = QStringLiteral("Components[%1]").arg(position);
    if (!value.isObject())
        Reader({}, file, where).Fail("Components", QStringLiteral("第 %1 项应为对象").arg(position));
    Reader r(value.toObject(), file, where);
    const String name = r.Name();
    if (name.isEmpty())
        r.Fail("Name", QStringLiteral("名字不能为空"));
    if (form.findComponent(name))
        r.Fail("Name", QStringLiteral("名字 %1 重复").arg(name));
    const String kind = r.Str("Kind");
    if (kind == QLatin1String("TImage"))
        readImage(form, r, file);
    else if (kind == QLatin1String("TStatusBar"))
        readStatusBar(form, r);
    else if (kind == QLatin1String("TMediaPlayer"))
        readMediaPlayer(form, r);
    else if (kind == QLatin1String("TLabel"))
        readLabel(form, r);
    else if (kind == QLatin1String("TEdit"))
        readEdit(form, r);
    else if (kind == QLatin1String("TButton"))
        readButton(form, r);
    else if (kind == QLatin1String("TOpenDialog"))
        readOpenDialog(form, r);
    else if (kind == QLatin1String("TMainMenu"))
        readMainMenu(form, r, file);
    else
        r.Fail("Kind", QStringLiteral("未知的控件类型 %1").arg(kind));
    r.Finish();
}

} // namespace

void loadDefinition(TForm& form, const QByteArray& text, const String& file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：第 %2 个字符处不是合法的 JSON。\n详细信息：%3")
                                   .arg(file).arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：应为一个对象").arg(file));

    Reader r(document.object(), file, QStringLiteral("(窗口)"));
    const String className = r.Str("Class");
    if (className != QLatin1String(form.metaObject()->className()))
        r.Fail("Class", QStringLiteral("应为 %1").arg(QLatin1String(form.metaObject()->className())));
    form.setObjectName(r.Str("Name"));
    Reader named(document.object(), file, form.Name());
    named.Value("Class");
    named.Value("Name");
    if (named.Has("Caption"))
        form.Caption = named.Str("Caption");
    if (named.Has("BorderStyle"))
        form.SetBorderStyle(named.Enum("BorderStyle", borderStyleNames));
    if (named.Has("BorderIcons"))
        form.SetBorderIcons(named.Set("BorderIcons", borderIconNames));
    if (named.Has("Position"))
        form.Position = named.Enum("Position", positionNames);
    if (named.Has("Left") || named.Has("Top")) {
        const int left = named.Coordinate("Left");
        form.setDesignedPosition(left, named.Coordinate("Top"));
    }
    if (named.Has("Color"))
        form.SetColor(readColor(named, "Color"));
    if (named.Has("Font"))
        form.SetFont(readFont(named, "Font", file));
    if (named.Has("AutoScroll"))
        form.SetAutoScroll(named.Bool("AutoScroll"));
    if (named.Has("OnCreate"))
        form.OnCreate = notifyEvent(form, named, "OnCreate");
    if (named.Has("OnClose"))
        form.OnClose = closeEvent(form, named, "OnClose");
    if (named.Has("Components")) {
        const QJsonValue components = named.Value("Components");
        if (!components.isArray())
            named.Fail("Components", QStringLiteral("应为数组"));
        int position = 0;
        for (const QJsonValue& component : components.toArray())
            readComponent(form, component, position++, file);
    }
    if (named.Has("Menu")) {
        const String name = named.Str("Menu");
        auto* menu = qobject_cast<TMainMenu*>(form.findComponent(name));
        if (!menu)
            named.Fail("Menu", QStringLiteral("没有名为 %1 的菜单").arg(name));
        form.SetMenu(menu);
    }
    const int clientWidth = named.Extent("ClientWidth");
    form.setClientSize(clientWidth, named.Extent("ClientHeight"));
    named.Finish();
}

void loadForm(TForm& form)
{
    const String file = form.Unit() + QStringLiteral(".json");
    QFile definition(QStringLiteral(":/windows/") + file);
    if (!definition.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("找不到窗口定义 %1").arg(file));
    loadDefinition(form, definition.readAll(), file);
}
