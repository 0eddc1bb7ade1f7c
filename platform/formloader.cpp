/*
 * Builds a form from a JSON definition held in the program's resources. loadForm fetches the text,
 * loadDefinition checks that it belongs to the form's class, and then the window's settings, its
 * components and its menu are read in that order, because the menu is looked up among the
 * components by name. A Reader wraps each JSON object along the way: it checks types and ranges,
 * notes the keys read, and turns a mistake into an EDefinitionError naming file, control and key.
 * Event names become calls to the form's own methods through Qt's meta-object. An error stops the
 * load at once and nothing already created or set is rolled back here.
 */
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
    // The largest signed 16-bit value. The range is symmetric, so an accepted coordinate can be
    // negated without leaving it; readFont relies on that.
    static constexpr int coordinateLimit = 32767;

    // `control` is the label used in messages until name() replaces it. Object and strings are
    // kept by value, so a Reader may be built from temporaries such as v.toObject().
    Reader(const QJsonObject& object, const String& file, const String& control)
        : object_(object), file_(file), control_(control) {}

    // Doubles as the object name in newComponent, so name() has to run before a component is
    // created.
    const String& control() const { return control_; }

    // Reads the component's name, which the messages name from then on.
    String name()
    {
        // A missing or non-text Name throws here. An empty one is returned with the old label
        // still in place, so the caller's error can say where the component stands.
        const String name = string("Name");
        if (!name.isEmpty())
            control_ = name;
        return name;
    }

    // Does not mark the key as used: a key that is tested but then not read is still reported by
    // finish().
    bool has(const char* key) const { return object_.contains(QLatin1String(key)); }

    QJsonValue value(const char* key)
    {
        // Marking an absent key does no harm, since finish() walks the keys of the object and not
        // this set.
        used_.insert(QLatin1String(key));
        return object_.value(QLatin1String(key));
    }

    QJsonValue required(const char* key)
    {
        // A key written with the value null counts as present and passes here; the type check of
        // the calling method then refuses it.
        if (!has(key))
            fail(key, QStringLiteral("缺少此项"));
        return value(key);
    }

    int integer(const char* key)
    {
        const QJsonValue v = required(key);
        // JSON numbers are doubles, and toInt() gives 0 for one that is fractional or too big for
        // an int. So 2.5 compares as 2.5 against 0 and is refused, as is 3000000000, while 5.0
        // passes as 5.
        if (!v.isDouble() || v.toDouble() != double(v.toInt()))
            fail(key, QStringLiteral("应为整数"));
        return v.toInt();
    }

    // An integer from `low` to `high`, the bounds included.
    int integer(const char* key, int low, int high)
    {
        const int value = integer(key);
        if (value < low || value > high)
            fail(key, QStringLiteral("%1 超出范围 %2 到 %3").arg(value).arg(low).arg(high));
        return value;
    }

    // A position or size: what a window system of 16-bit coordinates can
    // place. Within it the sums the forms make (a control's right edge, a
    // client height with its menu bar) cannot overflow.
    int coordinate(const char* key) { return integer(key, -coordinateLimit, coordinateLimit); }
    int extent(const char* key) { return integer(key, 0, coordinateLimit); }

    bool boolean(const char* key)
    {
        const QJsonValue v = required(key);
        // Strict on purpose of the format: 0, 1 and "true" are refused and not converted.
        if (!v.isBool())
            fail(key, QStringLiteral("应为 true 或 false"));
        return v.toBool();
    }

    String string(const char* key)
    {
        const QJsonValue v = required(key);
        if (!v.isString())
            fail(key, QStringLiteral("应为文字"));
        return v.toString();
    }

    template <class E, size_t N>
    E choice(const char* key, const std::pair<const char*, E> (&names)[N])
    {
        const String name = string(key);
        // The comparison is exact, case included. No return is needed after the loop because
        // fail() does not return.
        for (const auto& [text, value] : names) {
            if (name == QLatin1String(text))
                return value;
        }
        fail(key, QStringLiteral("未知的值 \"%1\"").arg(name));
    }

    // A set written as an array of names; the result is their flags or'd.
    template <class E, size_t N>
    unsigned setOf(const char* key, const std::pair<const char*, E> (&names)[N])
    {
        const QJsonValue v = required(key);
        if (!v.isArray())
            fail(key, QStringLiteral("应为数组"));
        // An empty array is valid and gives 0. ["ofReadOnly", "ofFileMustExist"] gives 0x1 |
        // 0x1000 = 0x1001, and a repeated name changes nothing.
        unsigned flags = 0;
        for (const QJsonValue& item : v.toArray()) {
            bool known = false;
            for (const auto& [text, value] : names) {
                // An item that is not text converts to an empty string, matches no name and is
                // refused below.
                if (item.toString() == QLatin1String(text)) {
                    flags |= value;
                    known = true;
                }
            }
            if (!known)
                fail(key, QStringLiteral("未知的值 %1").arg(item.toString()));
        }
        return flags;
    }

    // Call it after the last read of the object: a key read later would be reported as unknown.
    // The first unknown key found ends the load.
    void finish() const
    {
        for (auto it = object_.begin(); it != object_.end(); ++it) {
            if (!used_.contains(it.key()))
                fail(it.key().toUtf8().constData(), QStringLiteral("未知的属性"));
        }
    }

    [[noreturn]] void fail(const char* key, const String& what) const
    {
        // The four values go into one arg() call, which fills the places in a single pass, so a
        // "%1" inside a name or key is not taken for a place to fill.
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：控件 %2，键 %3：%4")
                                   .arg(file_, control_, QString::fromUtf8(key), what));
    }

private:
    QJsonObject object_;
    String file_;
    String control_;
    // Belongs to this Reader alone: a second Reader over the same object starts with no key
    // marked.
    QSet<QString> used_;
};

// Finds the handler `name` with the parameters an event passes; the
// definition's side of the binding is checked here, the code's by the compiler.
int handlerIndex(TForm& form, Reader& r, const char* key, const char* parameters)
{
    const String name = r.string(key);
    // Qt's method table holds signatures in normalized form, so the text is normalized before the
    // lookup. A handler named StartClick for a notify event is sought as "StartClick(TObject*)".
    const QByteArray signature = QMetaObject::normalizedSignature((name.toLatin1() + '(' + parameters + ')').constData());
    const QMetaObject* meta = form.metaObject();
    const int index = meta->indexOfMethod(signature.constData());
    if (index >= 0)
        return index;
    // Reached when the lookup failed; the loop only picks the better message. It starts at
    // methodOffset(), so it covers methods declared in the form's own class, and an inherited one
    // with other parameters is reported as not found.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name.toLatin1())
            r.fail(key, QStringLiteral("处理函数 %1 的参数应为 (%2)").arg(name, QLatin1String(parameters)));
    }
    r.fail(key, QStringLiteral("%1 没有处理函数 %2").arg(QLatin1String(meta->className()), name));
}

// The event named by `key`, bound to the form's handler of that name, whose
// parameters after the sender are `parameters`.
template <class... Args>
std::function<void(TObject*, Args...)> boundHandler(TForm& form, Reader& r, const char* key, const char* parameters)
{
    // Resolved while loading, so a misspelled handler stops the load and does not wait for the
    // event to fire.
    const int index = handlerIndex(form, r, key, parameters);
    // The returned function keeps a bare pointer to the form and must not be called once the form
    // is gone.
    TForm* target = &form;
    return [target, index](TObject* sender, Args... args) {
        // Qt's calling convention: slot 0 is for the return value, unused here, and the others
        // point to the arguments. For TCloseAction& the address is that of the caller's variable,
        // so what the handler assigns reaches the caller. Nothing checks types at this point; the
        // signature lookup has done so.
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
    // The template arguments say what is passed and the text says what is looked up. Change both
    // together, or the handler would read its arguments as the wrong types.
    return boundHandler<TShiftState, int, int>(form, r, key, "TObject*,TShiftState,int,int");
}

TCloseEvent closeEvent(TForm& form, Reader& r, const char* key)
{
    return boundHandler<TCloseAction&>(form, r, key, "TObject*,TCloseAction&");
}

// These tables list the spellings a definition may use; a value without an entry is refused by
// choice() or setOf().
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
    const QJsonValue v = r.required(key);
    if (v.isString() && v.toString() == QLatin1String("clBtnFace"))
        return clBtnFace;
    // The upper bound 0xFFFFFF is 16777215. Negative and fractional numbers are refused, and
    // clBtnFace is accepted by name only.
    if (v.isDouble() && v.toDouble() == double(v.toInt()) && v.toInt() >= 0 && v.toInt() <= 0xFFFFFF)
        return v.toInt();
    r.fail(key, QStringLiteral("应为 0 到 16777215 的颜色值或 \"clBtnFace\""));
}

QFont readFont(Reader& parent, const char* key, const String& file)
{
    const QJsonValue v = parent.required(key);
    if (!v.isObject())
        parent.fail(key, QStringLiteral("应为对象"));
    // The label joins parent and key, so an error inside reads like "MainForm.Font" for a form
    // named MainForm.
    Reader r(v.toObject(), file, parent.control() + QLatin1Char('.') + QLatin1String(key));
    QFont font(r.string("Name"));
    // A negative height is the character height in pixels.
    const int height = r.coordinate("Height");
    // Both signs end as a size in pixels: -16 and 16 each give 16. A height of 0 leaves the size
    // the font was constructed with.
    if (height < 0)
        font.setPixelSize(-height);
    else if (height > 0)
        font.setPixelSize(height);
    // The parent knows just the key of this object, so unknown keys inside it are caught by this
    // call alone.
    r.finish();
    return font;
}

// The common part of every visible control: its place, hint and events.
void readControl(TForm& form, Reader& r, TControl& control)
{
    // Read first, because the alignment decides which of the four bounds may be left out.
    if (r.has("Align"))
        control.Align = r.choice("Align", alignNames);
    const bool aligned = control.Align != alNone;
    // With alNone all four bounds are required. With alTop or alBottom, Left and Top may be
    // missing and count as 0, but Width and Height are still needed; with alClient all four may be
    // missing. A bound that is given is checked and used whatever the alignment.
    const int left = aligned && !r.has("Left") ? 0 : r.coordinate("Left");
    const int top = aligned && !r.has("Top") ? 0 : r.coordinate("Top");
    const int width = control.Align == alClient && !r.has("Width") ? 0 : r.extent("Width");
    const int height = control.Align == alClient && !r.has("Height") ? 0 : r.extent("Height");
    control.setBounds(left, top, width, height);
    form.insertControl(&control);
    // From here on a property is assigned only if its key is present, so the control's own default
    // stands otherwise.
    if (r.has("Visible"))
        control.Visible = r.boolean("Visible");
    if (r.has("Hint"))
        control.Hint = r.string("Hint");
    if (r.has("AccessibleName"))
        control.AccessibleName = r.string("AccessibleName");
    if (r.has("AccessibleDescription"))
        control.AccessibleDescription = r.string("AccessibleDescription");
    if (r.has("ShowHint"))
        control.ShowHint = r.boolean("ShowHint");
    if (r.has("Cursor"))
        control.Cursor = r.choice("Cursor", cursorNames);
    if (r.has("TabStop"))
        control.TabStop = r.boolean("TabStop");
    if (r.has("TabOrder"))
        control.TabOrder = r.integer("TabOrder");
    if (r.has("OnClick"))
        control.OnClick = notifyEvent(form, r, "OnClick");
    if (r.has("OnMouseMove"))
        control.OnMouseMove = mouseMoveEvent(form, r, "OnMouseMove");
}

// A component of kind T owned by the form, named as its definition says.
template <class T>
T* newComponent(TForm& form, Reader& r)
{
    auto* component = new T(&form);
    // The label is the component's name by now: readComponent has called name() and refused an
    // empty one.
    component->setObjectName(r.control());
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
    const QJsonValue v = parent.required("Picture");
    if (!v.isObject())
        parent.fail("Picture", QStringLiteral("应为对象"));
    Reader r(v.toObject(), file, parent.control() + QStringLiteral(".Picture"));
    const String name = r.string("File");
    const int width = r.integer("Width");
    const int height = r.integer("Height");
    r.finish();
    QFile picture(QStringLiteral(":/assets/") + name);
    // The order matters: the file is opened only if the name is not empty and has no slash, which
    // keeps the lookup directly inside the assets folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !picture.open(QIODevice::ReadOnly))
        r.fail("File", QStringLiteral("找不到图片 %1").arg(name));
    try {
        // The bytes are used where the resource holds them: no copy is kept.
        image.Picture.loadFromData(QResource(picture.fileName()).uncompressedData(), name, picture.fileName());
    } catch (const EInvalidGraphic& e) {
        // Rethrown as a definition error, so that the message also names the definition, the
        // control and the key.
        r.fail("File", e.Message);
    }
    // Possible only after loading, when the real size is known. A definition of 100×50 for a
    // picture of 100×60 is refused, so replacing a picture by one of another size means editing
    // the definition too.
    if (image.Picture.Width() != width || image.Picture.Height() != height)
        r.fail("File", QStringLiteral("图片 %1 的大小为 %2×%3，而定义为 %4×%5")
                           .arg(name).arg(image.Picture.Width()).arg(image.Picture.Height()).arg(width).arg(height));
}

void readImage(TForm& form, Reader& r, const String& file)
{
    auto* image = newControl<TImage>(form, r);
    if (r.has("Stretch"))
        image->Stretch = r.boolean("Stretch");
    if (r.has("Picture"))
        readPicture(r, *image, file);
}

void readStatusBar(TForm& form, Reader& r)
{
    auto* bar = newControl<TStatusBar>(form, r);
    if (r.has("SimplePanel"))
        bar->SimplePanel = r.boolean("SimplePanel");
    // The default is true, so this is reached by an explicit false only.
    if (!bar->SimplePanel)
        r.fail("SimplePanel", QStringLiteral("只支持一段文字的状态栏"));
    if (r.has("SimpleText"))
        bar->SimpleText = r.string("SimpleText");
}

void readMediaPlayer(TForm& form, Reader& r)
{
    // Not a TControl, so readControl cannot serve it: its four bounds are all required, and keys
    // such as Hint or OnClick are unknown to it.
    auto* player = newComponent<TMediaPlayer>(form, r);
    player->Left = r.coordinate("Left");
    player->Top = r.coordinate("Top");
    player->Width = r.extent("Width");
    player->Height = r.extent("Height");
    if (r.has("Visible"))
        player->Visible = r.boolean("Visible");
    if (r.has("AutoOpen"))
        player->AutoOpen = r.boolean("AutoOpen");
    if (r.has("FileName"))
        player->FileName = r.string("FileName");
}

void readLabel(TForm& form, Reader& r)
{
    auto* label = newControl<TLabel>(form, r);
    if (r.has("AutoSize"))
        label->AutoSize = r.boolean("AutoSize");
    // Tests the label's value and not the key, so the default is checked as well when AutoSize is
    // missing.
    if (label->AutoSize)
        r.fail("AutoSize", QStringLiteral("只支持固定大小的标签"));
    if (r.has("Caption"))
        label->Caption = r.string("Caption");
}

void readEdit(TForm& form, Reader& r)
{
    auto* edit = newControl<TEdit>(form, r);
    if (r.has("Text"))
        edit->Text = r.string("Text");
}

void readButton(TForm& form, Reader& r)
{
    auto* button = newControl<TButton>(form, r);
    if (r.has("Caption"))
        button->Caption = r.string("Caption");
}

const std::pair<const char*, TOpenOption> openOptionNames[] = {
    {"ofReadOnly", ofReadOnly}, {"ofHideReadOnly", ofHideReadOnly}, {"ofPathMustExist", ofPathMustExist},
    {"ofFileMustExist", ofFileMustExist}, {"ofEnableSizing", ofEnableSizing},
};

void readOpenDialog(TForm& form, Reader& r)
{
    auto* dialog = newComponent<TOpenDialog>(form, r);
    // Replaces the default options and does not add to them: ["ofFileMustExist"] gives 0x1000,
    // without the 0x800004 the dialog starts with.
    if (r.has("Options"))
        dialog->Options = r.setOf("Options", openOptionNames);
    if (r.has("Filter")) {
        dialog->Filter = r.string("Filter");
        // Tests for the missing result, not for an empty list, so an empty filter is accepted.
        // "Images|*.jpg;*.png" passes as one pair; "Images|*.jpg|All" splits into three parts and
        // is refused. TOpenDialog::Execute would silently show no filters for such a text, so the
        // mistake is reported here.
        if (!nameFilters(dialog->Filter))
            r.fail("Filter", QStringLiteral("应为成对的“说明|模式”，多个模式之间用分号隔开"));
    }
    if (r.has("Title"))
        dialog->Title = r.string("Title");
    if (r.has("InitialDir"))
        dialog->InitialDir = r.string("InitialDir");
}

// A menu level: each item an object with its name, caption, shortcut,
// handler and items of its own.
void readMenuItems(TForm& form, Reader& r, TMenuItem* parent, const String& file)
{
    // Required at each level that is read, the menu's own included, though the array may be empty.
    const QJsonValue v = r.required("Items");
    if (!v.isArray())
        r.fail("Items", QStringLiteral("应为数组"));
    for (const QJsonValue& entry : v.toArray()) {
        if (!entry.isObject())
            r.fail("Items", QStringLiteral("每一项应为对象"));
        Reader ir(entry.toObject(), file, r.control() + QStringLiteral(".Items"));
        const String name = ir.name();
        // Searched before the item is created, so the item cannot find itself.
        if (name.isEmpty() || form.findChild<TComponent*>(name))
            ir.fail("Name", QStringLiteral("名字为空或重复"));
        auto* item = new TMenuItem(&form, parent);
        item->setObjectName(name);
        item->Caption = ir.string("Caption");
        if (ir.has("ShortCut")) {
            const int shortcut = ir.integer("ShortCut");
            // A number that yields no key text is refused here, before it is stored in the item.
            if (shortCutToKey(shortcut).isEmpty())
                ir.fail("ShortCut", QStringLiteral("无法识别的快捷键 %1").arg(shortcut));
            item->ShortCut = shortcut;
        }
        if (ir.has("OnClick"))
            item->OnClick = notifyEvent(form, ir, "OnClick");
        // Submenus are read by recursion; an item without this key ends the descent.
        if (ir.has("Items"))
            readMenuItems(form, ir, item, file);
        ir.finish();
        // The item joins its parent after its own keys and its submenu have passed, so the levels
        // are filled from the inside out.
        parent->add(item);
    }
}

const std::pair<const char*, bool> autoHotkeyNames[] = {{"maAutomatic", true}, {"maManual", false}};

void readMainMenu(TForm& form, Reader& r, const String& file)
{
    auto* menu = newComponent<TMainMenu>(form, r);
    if (r.has("AutoHotkeys"))
        menu->AutoHotkeys = r.choice("AutoHotkeys", autoHotkeyNames);
    readMenuItems(form, r, menu->Items(), file);
}

void readComponent(TForm& form, const QJsonValue& value, int position, const String& file)
{
    // Counts from 0, so "Components[2]" is the third entry. It stands in for the name until the
    // name is read.
    const String where = QStringLiteral("Components[%1]").arg(position);
    if (!value.isObject())
        Reader({}, file, where).fail("Components", QStringLiteral("第 %1 项应为对象").arg(position));
    Reader r(value.toObject(), file, where);
    const String name = r.name();
    if (name.isEmpty())
        r.fail("Name", QStringLiteral("名字不能为空"));
    // Names must be unique because loadDefinition finds the menu by name. The check comes before
    // the component is created, which would otherwise be found itself.
    if (form.findComponent(name))
        r.fail("Name", QStringLiteral("名字 %1 重复").arg(name));
    const String kind = r.string("Kind");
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
        r.fail("Kind", QStringLiteral("未知的控件类型 %1").arg(kind));
    // Runs after the reader of the kind, so the accepted keys depend on it: Stretch is fine on a
    // TImage and an unknown key on a TButton.
    r.finish();
}

QJsonObject parseDefinition(const QByteArray& text, const String& file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：第 %2 个字符处不是合法的 JSON。\n详细信息：%3")
                                   .arg(file).arg(error.offset).arg(error.errorString()));
    // Valid JSON may also be an array at the top, which has no keys to read.
    if (!document.isObject())
        throw EDefinitionError(QStringLiteral("窗口定义 %1 有误：应为一个对象").arg(file));
    return document.object();
}

// The window's own settings: its caption, border, place, colour and font.
void readFormSettings(TForm& form, Reader& named, const String& file)
{
    if (named.has("Caption"))
        form.Caption = named.string("Caption");
    if (named.has("BorderStyle"))
        form.SetBorderStyle(named.choice("BorderStyle", borderStyleNames));
    if (named.has("BorderIcons"))
        form.SetBorderIcons(named.setOf("BorderIcons", borderIconNames));
    if (named.has("Position"))
        form.Position = named.choice("Position", positionNames);
    // Either key makes both required. Left goes into a variable first because C++ does not fix the
    // order in which arguments are evaluated; this way a faulty Left is reported before a faulty
    // Top.
    if (named.has("Left") || named.has("Top")) {
        const int left = named.coordinate("Left");
        form.setDesignedPosition(left, named.coordinate("Top"));
    }
    if (named.has("Color"))
        form.SetColor(readColor(named, "Color"));
    if (named.has("Font"))
        form.SetFont(readFont(named, "Font", file));
    if (named.has("AutoScroll"))
        form.SetAutoScroll(named.boolean("AutoScroll"));
}

void readComponents(TForm& form, Reader& named, const String& file)
{
    if (!named.has("Components"))
        return;
    const QJsonValue components = named.value("Components");
    if (!components.isArray())
        named.fail("Components", QStringLiteral("应为数组"));
    int position = 0;
    for (const QJsonValue& component : components.toArray())
        readComponent(form, component, position++, file);
}

} // namespace

void loadDefinition(TForm& form, const QByteArray& text, const String& file)
{
    const QJsonObject definition = parseDefinition(text, file);
    Reader r(definition, file, QStringLiteral("(窗口)"));
    const String className = r.string("Class");
    // metaObject() is virtual and gives the form's actual class, the one whose handlers are
    // searched. A definition for another class is refused before anything is set on the form.
    if (className != QLatin1String(form.metaObject()->className()))
        r.fail("Class", QStringLiteral("应为 %1").arg(QLatin1String(form.metaObject()->className())));
    form.setObjectName(r.string("Name"));
    // A second Reader over the same object, so that messages carry the form's name in place of the
    // general label.
    Reader named(definition, file, form.Name());
    // Read again only to mark them: the new Reader has its own set of used keys, and finish()
    // would refuse Class and Name without these two calls.
    named.value("Class");
    named.value("Name");
    readFormSettings(form, named, file);
    if (named.has("OnCreate"))
        form.OnCreate = notifyEvent(form, named, "OnCreate");
    if (named.has("OnClose"))
        form.OnClose = closeEvent(form, named, "OnClose");
    readComponents(form, named, file);
    if (named.has("Menu")) {
        const String name = named.string("Menu");
        // Works only after readComponents has created the menu. The cast gives null both for an
        // unknown name and for a component of another kind, so both end in the same message.
        auto* menu = qobject_cast<TMainMenu*>(form.findComponent(name));
        if (!menu)
            named.fail("Menu", QStringLiteral("没有名为 %1 的菜单").arg(name));
        form.SetMenu(menu);
    }
    // Unlike most settings of the window, both client sizes are required. Width is read first, so
    // that the order of errors is fixed.
    const int clientWidth = named.extent("ClientWidth");
    form.setClientSize(clientWidth, named.extent("ClientHeight"));
    named.finish();
}

void loadForm(TForm& form)
{
    // The form's Unit() selects the resource: a unit named main reads :/windows/main.json. If it
    // cannot be opened, a plain Exception is thrown and not an EDefinitionError, since there is no
    // definition to blame.
    const String file = form.Unit() + QStringLiteral(".json");
    QFile definition(QStringLiteral(":/windows/") + file);
    if (!definition.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("找不到窗口定义 %1").arg(file));
    loadDefinition(form, definition.readAll(), file);
}
