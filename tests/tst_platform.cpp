/*
 * Runs a QtTest suite in which each row gets a fresh application from init() and loses it again in
 * cleanup(). Exceptions that reach the application's handler and texts sent to message boxes land
 * in one shared list, which the tests read to see what a user would be told. Bad input is mostly
 * made by changing one key of a valid window definition or a few bytes of a valid JPEG, so that a
 * row has one cause to report. Other tests run the real event loop, redirect standard error, or
 * read /proc to observe memory pages and threads.
 */
#include "platform/application.h"
#include "platform/com.h"
#include "platform/dialogs.h"
#include "platform/formloader.h"
#include "platform/guard.h"
#include "platform/localetext.h"
#include "platform/shell/shell.h"
#include "tests/recording.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QResource>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <locale.h>
#include <sched.h>
#include <unistd.h>


class TTestForm;
// Declared ahead of the class because FormCreate compares it with `this`. CreateForm receives the
// variable itself, and cleanup() sets it back to null so that no row sees the form of the row
// before.
TTestForm* TestForm = nullptr;

// A form that records what its handlers see. The handlers are Q_INVOKABLE because a definition
// names them as text, such as "OnClick": "PictureClick", so they and their parameter types must be
// found at run time through the meta-object.
class TTestForm : public TForm {
    Q_OBJECT
public:
    explicit TTestForm(TComponent* owner) : TForm(owner, "TestUnit") {}

    TImage* Picture = nullptr;
    // This flag and the next are written once, inside FormCreate, so they keep the state at that
    // moment. Reading the form after CreateForm returns could not tell whether the variable and
    // the picture were ready in time for the handler.
    bool variableSetAtCreate = false;
    bool pictureLoadedAtCreate = false;
    int clicks = 0;
    int moves = 0;
    bool throwOnClick = false;
    TCloseAction closeAction = caHide;

    Q_INVOKABLE void FormCreate(TObject*)
    {
        variableSetAtCreate = TestForm == this;
        // The null test turns an unbound field into a plain false instead of a crash. 64 is the
        // width of the fixture picture, so the flag also shows that the picture's header had been
        // read by then.
        pictureLoadedAtCreate = Picture && Picture->Picture.Width() == 64;
    }
    // The answer goes back through the reference. A test sets closeAction beforehand to choose
    // what closing the window does.
    Q_INVOKABLE void FormClose(TObject*, TCloseAction& Action) { Action = closeAction; }
    Q_INVOKABLE void PictureClick(TObject*)
    {
        // Counted before the throw, so a click whose handler fails still counts: after one
        // throwing click and one normal click the total is 2.
        ++clicks;
        if (throwOnClick)
            throw Exception("计算程序出错");
    }
    Q_INVOKABLE void PictureMouseMove(TObject*, TShiftState, int, int) { ++moves; }
    // Exists only to be refused. It can be found by name, but its int parameter does not fit a
    // click event, which gives the "handler of other shape" row its case.
    Q_INVOKABLE void WrongClick(int) {}

protected:
    // Ties the member to the control called "Picture" in the definition. The member stays null
    // until the form is loaded.
    void bindFields() override { field(Picture, "Picture"); }
};

class TSecondForm;
TSecondForm* SecondForm = nullptr;

class TSecondForm : public TForm {
    Q_OBJECT
public:
    explicit TSecondForm(TComponent* owner) : TForm(owner, "SecondUnit") {}
    TImage* Missing = nullptr;
    // Off by default, so the class also serves as an ordinary second window. missingField() turns
    // it on before loading, and the form then asks for a control that its definition does not
    // have.
    bool bindMissing = false;

protected:
    void bindFields() override
    {
        if (bindMissing)
            field(Missing, "Missing");
    }
};

// A message a user can read: its first line explains in Chinese. Names, and
// a library's own words on a later line, may be in any language; an English
// sentence in the explanation is not.
static QString notExplainedInChinese(const QString& message)
{
    // Only the first line is judged. The result is empty for a good message and otherwise holds
    // the reason with the whole message, so a caller can use it directly as its failure text.
    const QString first = message.section(QLatin1Char('\n'), 0, 0);
    int han = 0;
    for (const QChar c : first)
        han += c.script() == QChar::Script_Han;
    // Matches three or more Latin words in a row, each of at least two letters and parted by
    // spaces. "no such file" is caught, while a lone "JPEG" or a pair such as "Font Height"
    // passes, because names are allowed.
    static const QRegularExpression sentence(QStringLiteral("[A-Za-z]{2,}(?: +[A-Za-z]{2,}){2,}"));
    if (han < 4)
        return QStringLiteral("no Chinese explanation: ") + message;
    if (const QRegularExpressionMatch m = sentence.match(first); m.hasMatch())
        return QStringLiteral("English in the explanation (%1): %2").arg(m.captured(), message);
    return {};
}

// Tells messagesAreChinese() which part of the program to provoke. The value travels through the
// data table as an int, and it also decides what the row's input text means: a file name, a
// number, a program or a definition.
enum MessageSource { PictureHeader, PictureData, Apartment, ShellCode, ShellExecute, Handler, Definition };

class PlatformTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app;
    // Texts in the order they arrived, from both the exception handler and the message box hook.
    // init() empties it, so a count or an index refers to the current row alone.
    QStringList messages;

    // Reads the definition anew on each call, so a row may change its copy without touching the
    // next row's.
    static QJsonObject baseDefinition()
    {
        QFile file(QStringLiteral(":/windows/TestUnit.json"));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static QByteArray resource(const char* picture)
    {
        QFile file(QStringLiteral(":/assets/") + QLatin1String(picture));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // The test form's definition with its first picture's key set (or
    // removed, for an undefined value).
    static QByteArray withPicture(const char* key, const QJsonValue& value)
    {
        QJsonObject form = baseDefinition();
        QJsonArray components = form.value("Components").toArray();
        QJsonObject picture = components[0].toObject();
        if (value.isUndefined())
            picture.remove(QLatin1String(key));
        else
            picture.insert(QLatin1String(key), value);
        // Qt's JSON containers hand out copies, so the changed picture must go back into the array
        // and the array back into the form. Without both steps the returned text would be the
        // unchanged definition.
        components[0] = picture;
        form.insert("Components", components);
        return QJsonDocument(form).toJson();
    }

    // Works on the window's own keys, as withPicture() does on those of the first control. A
    // misspelt key is added beside the correct ones, so an unknown key is then the only thing
    // wrong.
    static QByteArray withForm(const char* key, const QJsonValue& value)
    {
        QJsonObject form = baseDefinition();
        if (value.isUndefined())
            form.remove(QLatin1String(key));
        else
            form.insert(QLatin1String(key), value);
        return QJsonDocument(form).toJson();
    }

    // What `run` writes to standard error, as the locale encodes it.
    static QString standardError(const std::function<void()>& run)
    {
        QTemporaryFile file;
        if (!file.open())
            qFatal("no temporary file for standard error");
        // Empties the buffer first, so text written earlier goes to the real standard error and
        // not into the captured file.
        std::fflush(stderr);
        const int saved = dup(2);
        // Redirects the descriptor itself, not just a Qt or C++ stream, so output that a C library
        // such as libjpeg writes to stderr is captured too.
        dup2(file.handle(), 2);
        // `run` has to catch the exceptions it expects, as the callers' lambdas do, because
        // descriptor 2 is put back by the plain statements that follow the call.
        run();
        // Must come before the descriptor is restored. Text still in the buffer would otherwise go
        // to the real standard error and be absent from the result.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        // The duplicated descriptor shares its file offset with the temporary file, so writing has
        // moved the position to the end. Reading has to start again from the beginning.
        file.seek(0);
        return fromLocale(file.readAll());
    }

    void startApplication()
    {
        // The `::` is needed because this method hides the free function of the same name. The
        // unique_ptr owns the application, and the tests reach it through the global Application.
        app = ::startApplication("quenvar.bin");
        Application->OnException = [this](TObject*, const String& message) { messages << message; };
        // Both lambdas write to the same list, so a test sees one sequence whichever way a text
        // came. They hold `this`, and cleanup() takes the hook away again.
        setMessageBoxHook([this](HWND, const String& text, const String&, unsigned) { messages << text; });
    }

    static QJsonObject picture(const char* file, int width = 64, int height = 48)
    {
        // The default size is that of the good fixture. The loader compares the stated size with
        // the file's, so a row that passes 65 gets a mismatch with the real 64.
        return QJsonObject{{"File", file}, {"Width", width}, {"Height", height}};
    }

private slots:
    // QtTest calls this before each row of a data-driven test, not just once per function, so rows
    // share neither application nor messages.
    void init()
    {
        messages.clear();
        startApplication();
    }

    void cleanup()
    {
        // The application goes first, while the hook is still in place and the form variables are
        // untouched. Clearing the variables afterwards keeps the next row from seeing pointers to
        // forms that are gone.
        app.reset();
        setMessageBoxHook({});
        TestForm = nullptr;
        SecondForm = nullptr;
    }

    void titleFromExecutable()
    {
        // init() passes "quenvar.bin". The title is that name without its extension and with a
        // capital first letter, and Qt's application name has to agree with it.
        QCOMPARE(Application->title(), QStringLiteral("Quenvar"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quenvar"));
    }

    // The desktop matches windows to the entry the package installs by the
    // name the application gives.
    void desktopFileNamed()
    {
        const QString name = QGuiApplication::desktopFileName();
        QVERIFY(!name.isEmpty());
        QVERIFY2(QFile::exists(QStringLiteral(QUENVAR_PACKAGING_DIR "/%1.desktop.in").arg(name)), qPrintable(name));
    }

    void createForm()
    {
        QVERIFY(coIsInitialized());
        Application->CreateForm(TestForm);
        QVERIFY(TestForm);
        // Proves an order: CreateForm must assign the variable before the create handler runs,
        // since handlers refer to their form through it.
        QVERIFY(TestForm->variableSetAtCreate);
        QVERIFY(TestForm->pictureLoadedAtCreate);
        QVERIFY(!TestForm->Visible());
        QCOMPARE(Application->MainForm, TestForm);
        Application->CreateForm(SecondForm);
        // The first form created becomes the main form, and a later one does not replace it.
        // closeOfOtherFormHides() relies on this when it creates SecondForm first.
        QCOMPARE(Application->MainForm, TestForm);
        QCOMPARE(Application->forms().size(), size_t(2));
        QCOMPARE(TestForm->Handle()->size(), QSize(200, 100));
        QCOMPARE(TestForm->Name(), QStringLiteral("TestForm"));
    }

    // Every message the program can show: pictures, window definitions, the
    // COM set-up, the shell and the default exception handler.
    void messagesAreChinese_data()
    {
        // `source` picks the code to provoke and `input` feeds it. `detail` is a phrase the
        // message must contain; where it is empty, only the presence and the language of the
        // message are checked.
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty picture") << int(PictureHeader) << QString() << QString();
        QTest::newRow("bad picture header") << int(PictureHeader) << "fixture-badheader.jpg" << "图像高度为零";
        QTest::newRow("not a JPEG") << int(PictureHeader) << "fixture-notjpeg.jpg" << "不是 JPEG 文件，文件以 0x47 0x49 开头";
        QTest::newRow("no JFIF marker") << int(PictureHeader) << "fixture-nojfif.jpg" << QString();
        QTest::newRow("progressive picture") << int(PictureHeader) << "fixture-progressive.jpg" << QString();
        QTest::newRow("picture cut short") << int(PictureData) << "fixture-truncated.jpg" << "已损坏或不完整";
        QTest::newRow("COM not set up") << int(Apartment) << QString() << QString();
        // The code is stored as decimal text, because the column is a string, and is turned back
        // with toLong() in the test.
        for (const HINSTANCE code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, SE_ERR_ACCESSDENIED, SE_ERR_OOM,
                                     ERROR_BAD_FORMAT, SE_ERR_NOASSOC})
            QTest::newRow(qPrintable(QStringLiteral("shell code %1").arg(code))) << int(ShellCode) << QString::number(code) << QString();
        QTest::newRow("shell: no such program") << int(ShellExecute) << "no-such-tool.exe" << QString();
        QTest::newRow("shell: no such folder") << int(ShellExecute) << "/no/such/folder/tool.exe" << QString();
        QTest::newRow("handler's exception") << int(Handler) << "std::bad_alloc" << "std::bad_alloc";
        QTest::newRow("window definition not JSON") << int(Definition) << "{\"Class\": [" << QString();
        QTest::newRow("window definition garbage after it") << int(Definition) << "{} x" << QString();
        QTest::newRow("window definition missing") << int(Definition) << QString() << QString();
    }

    void messagesAreChinese()
    {
        QFETCH(int, source);
        QFETCH(QString, input);
        QFETCH(QString, detail);
        // An empty input gives empty data without opening anything, which is the "empty picture"
        // row.
        auto picture = [&] {
            QFile file(QStringLiteral(":/assets/") + input);
            return input.isEmpty() || !file.open(QIODevice::ReadOnly) ? QByteArray() : file.readAll();
        };
        QString message;
        const QString log = standardError([&] {
            // The try block sits inside the captured function, so an exception ends here and
            // standardError() can still put the descriptor back.
            try {
                switch (source) {
                case PictureHeader: {
                    TJPEGImage image;
                    image.loadFromData(picture(), input);
                    break;
                }
                case PictureData: {
                    TJPEGImage image;
                    image.loadFromData(picture(), input);
                    // Loading reads just the header and succeeds for this fixture. Asking for a
                    // scaled picture is what starts the decoder and brings out the damage.
                    image.scaled(QSize(image.Width(), image.Height()));
                    break;
                }
                case Apartment:
                    // The application has already initialised COM, so this undoes it first. The
                    // check then finds no apartment and has something to report.
                    CoUninitialize();
                    coCheckApartment("ShellExecuteA");
                    break;
                case ShellCode:
                    shellReportFailure(nullptr, input.toLong(), QStringLiteral("tool.exe"));
                    break;
                case ShellExecute:
                    ShellExecuteA(nullptr, "open", input.toLocal8Bit().constData(), nullptr, nullptr, SW_SHOWNORMAL);
                    break;
                case Handler:
                    // Guard passes the exception to the application's handler instead of letting
                    // it out, so this row's text arrives in `messages` and not in the catch block
                    // below.
                    Guard([] { throw std::bad_alloc(); });
                    break;
                case Definition:
                    if (input.isEmpty()) {
                        // A unit name without a definition behind it, used with a plain TForm
                        // because no bound field or handler is needed to get the failure.
                        TForm missing(Application, "NoSuchUnit");
                        loadForm(missing);
                    } else {
                        TTestForm form(Application);
                        loadDefinition(form, input.toUtf8(), QStringLiteral("Test.json"));
                    }
                    break;
                }
            } catch (const Exception& e) {
                message = e.Message;
            }
        });
        // The decoder's own words go to standard error, after the Chinese;
        // the header is read without it.
        if (source == PictureData)
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("^图片 %1 .*。 libjpeg: ").arg(input))), qPrintable(log));
        // Failures reach the user in two ways. A thrown exception's text is preferred, and if
        // nothing was thrown, the last text handed to the handler or to a message box is judged.
        if (message.isEmpty() && !messages.isEmpty())
            message = messages.last();
        QVERIFY2(!message.isEmpty(), "no message");
        const QString why = notExplainedInChinese(message);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (!detail.isEmpty())
            QVERIFY2(message.contains(detail), qPrintable(message));
    }

    // A damaged picture: what is wrong with its header the loader says
    // itself, in Chinese, when the window is built, with no decoder; damaged
    // picture data surface when the picture is drawn, with a Chinese headline
    // in the box and the decoder's own words after it in the log line.
    void damagedPictures_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("libraryWords");
        const QByteArray good = resource("fixture-good.jpg");
        // Where the segment of a marker starts, from the markers' lengths.
        auto segment = [&](unsigned char marker) {
            const auto* p = reinterpret_cast<const unsigned char*>(good.constData());
            // Starts at 2, behind the SOI marker, which has no length. A segment is two marker
            // bytes plus a big-endian length that counts its own two bytes: a length of 16 at
            // offset 2 puts the next segment at 2 + 2 + 16 = 20. The bound keeps the length bytes
            // readable.
            for (qsizetype i = 2; i + 4 <= good.size(); i += 2 + ((p[i + 2] << 8) | p[i + 3])) {
                if (p[i + 1] == marker)
                    return i;
            }
            qFatal("fixture-good.jpg has no marker 0x%x", marker);
        };
        // Each offset points at the 0xFF of its marker, so the length is at +2 and the content
        // starts at +4. In the frame header that makes +4 the precision, +5 and +6 the height, +7
        // and +8 the width, +9 the number of components and +11 the first sampling factors.
        const qsizetype sof = segment(0xC0), sos = segment(0xDA), app0 = segment(0xE0);
        // Covers the marker as well as its content, so the frame header can be removed or doubled
        // as a whole. The uchar casts matter because char may be signed, and a byte from 0x80 up
        // would then turn negative.
        const qsizetype sofLength = 2 + ((uchar(good[sof + 2]) << 8) | uchar(good[sof + 3]));
        // Changes a copy and returns it, so `good` stays intact for later rows and a second change
        // can be chained on the result.
        auto changed = [&](qsizetype at, char byte) {
            QByteArray d = good;
            d[at] = byte;
            return d;
        };
        QTest::newRow("12-bit precision") << changed(sof + 4, 12) << true << "数据精度是 12 位" << QString();
        // Height is a two-byte number, so both bytes are cleared: the call sets the low byte at +6
        // and the chained replace the high byte at +5.
        QTest::newRow("height zero") << changed(sof + 6, 0).replace(sof + 5, 1, QByteArray(1, 0)) << true
                                     << "图像高度为零" << QString();
        QTest::newRow("width zero") << changed(sof + 8, 0).replace(sof + 7, 1, QByteArray(1, 0)) << true
                                    << "宽度为零" << QString();
        QTest::newRow("lossless frame") << changed(sof + 1, char(0xC3)) << true << "不是基线 JPEG 文件" << QString();
        QTest::newRow("extended frame") << changed(sof + 1, char(0xC1)) << true << "不是基线 JPEG 文件" << QString();
        // The length 2 is passed explicitly, so exactly the two marker bytes go in, directly
        // behind the first SOI.
        QTest::newRow("two SOI markers") << QByteArray(good).insert(2, "\xFF\xD8", 2) << true << "有两个 SOI 标记"
                                         << QString();
        // Puts a full copy of the frame header in front of the original. Both are well formed, so
        // the repetition is the only fault to find.
        QTest::newRow("two SOF markers") << QByteArray(good).insert(sof, good.mid(sof, sofLength)) << true
                                         << "有两个 SOF 标记" << QString();
        QTest::newRow("scan before frame") << QByteArray(good).remove(sof, sofLength) << true
                                           << "SOS 标记在 SOF 标记之前" << QString();
        QTest::newRow("four components") << changed(sof + 9, 4) << true << "颜色分量" << QString();
        // One byte holds both factors, horizontal in the high half and vertical in the low half,
        // so 0x01 makes the horizontal factor zero and leaves the vertical one at 1.
        QTest::newRow("sampling factor zero") << changed(sof + 11, 0x01) << true << "采样因子无效" << QString();
        // The length counts its own two bytes, so 1 is impossible. A reader that trusted it would
        // step to a position inside the length field.
        QTest::newRow("marker length one") << changed(app0 + 3, 1).replace(app0 + 2, 1, QByteArray(1, 0)) << true
                                           << "标记长度无效" << QString();
        // Setting the high byte to 0x7F claims a segment of at least 32512 bytes, which reaches
        // past the end of this small file.
        QTest::newRow("length past the end") << changed(app0 + 2, char(0x7F)) << true << "文件在图像数据之前就结束了"
                                             << QString();
        // Keeps six bytes of the frame segment: marker, length, precision and the first height
        // byte. The cut therefore falls in the middle of a number.
        QTest::newRow("cut inside the frame header") << good.left(sof + 6) << true << "文件在图像数据之前就结束了"
                                                     << QString();
        QTest::newRow("cut before the scan") << good.left(sos) << true << "文件在图像数据之前就结束了" << QString();
        QTest::newRow("end before any frame") << good.left(sof) + "\xFF\xD9" << true << "缺少帧头" << QString();
        QTest::newRow("no marker after SOI") << good.left(2) + "JFIF" << true << "标记已损坏" << QString();
        QTest::newRow("JFIF identifier misspelt") << changed(app0 + 4, 'j') << true << "缺少 JFIF 标记" << QString();
        // The first component's tables: DC 2 and AC 2, never defined.
        QTest::newRow("undefined Huffman table") << changed(sos + 6, 0x22) << false << "已损坏或不完整"
                                                 << "Huffman table 0x02 was not defined";
        // A restart marker in the middle of the picture data.
        QByteArray restart = good;
        // Overwrites two bytes about halfway between the scan header and the end of the file. The
        // size and the headers stay as they were, so loading succeeds and only decoding fails.
        restart.replace((sos + good.size()) / 2, 2, "\xFF\xD0");
        QTest::newRow("data segment cut") << restart << false << "已损坏或不完整" << "premature end of data segment";
        QTest::newRow("cut short") << resource("fixture-truncated.jpg") << false << "已损坏或不完整"
                                   << "Premature end of JPEG file";
    }

    void damagedPictures()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, header);
        QFETCH(QString, cause);
        QFETCH(QString, libraryWords);
        QString message;
        bool loaded = false;
        const QString log = standardError([&] {
            try {
                TJPEGImage image;
                image.loadFromData(data, "damaged.jpg");
                // Set between loading and drawing, so it tells which of the two steps threw. For a
                // header fault it must stay false, and for damaged picture data it must be true.
                loaded = true;
                image.scaled(QSize(image.Width(), image.Height()));
            } catch (const EInvalidGraphic& e) {
                message = e.Message;
            }
        });
        QCOMPARE(loaded, !header);
        // One line: the box's text, then libjpeg's own words; none for the
        // header, which is read without it.
        if (header)
            QCOMPARE(log, QString());
        else
            QVERIFY2(log.startsWith(message + QStringLiteral(" libjpeg: ")) && log.contains(libraryWords)
                         && log.count(QLatin1Char('\n')) == 1 && log.endsWith(QLatin1Char('\n')),
                     qPrintable(log));
        QVERIFY2(message.startsWith(QStringLiteral("图片 damaged.jpg ")) && message.contains(cause), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1Char('\n')), qPrintable(message));
        const QString why = notExplainedInChinese(message);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void missingField()
    {
        Application->CreateForm(TestForm);
        auto* second = new TSecondForm(Application);
        second->bindMissing = true;
        try {
            // bindMissing was set just before, because binding is part of what these two calls set
            // off. The exception may come from either one; QFAIL is reached only if both return.
            loadForm(*second);
            second->Loaded();
            QFAIL("a missing field must stop the window");
        } catch (const Exception& e) {
            // The message has to name the file, the field and the expected type, which is what
            // someone correcting the definition needs.
            QVERIFY2(e.Message.contains("SecondUnit.json") && e.Message.contains("Missing")
                         && e.Message.contains("TImage"),
                     qPrintable(e.Message));
        }
    }

    void definitionErrors_data()
    {
        QTest::addColumn<QByteArray>("definition");
        // Pieces of text that the message must all contain, usually the key at fault and the bad
        // value, so that a general "invalid file" would not be enough.
        QTest::addColumn<QStringList>("named");
        QTest::newRow("not JSON") << QByteArray("{\"Class\": ") << QStringList{"Test.json"};
        QTest::newRow("not an object") << QByteArray("[1]") << QStringList{"Test.json"};
        QTest::newRow("other class") << withForm("Class", "TForm9") << QStringList{"Class", "TTestForm"};
        QTest::newRow("unknown window key") << withForm("Captoin", "x") << QStringList{"TestForm", "Captoin"};
        QTest::newRow("missing size") << withForm("ClientWidth", QJsonValue::Undefined) << QStringList{"ClientWidth"};
        QTest::newRow("bad colour") << withForm("Color", "blue") << QStringList{"Color", "TestForm"};
        QTest::newRow("unknown border icon") << withForm("BorderIcons", QJsonArray{"biSystemMenu", "biClose"})
                                             << QStringList{"BorderIcons", "biClose"};
        QTest::newRow("bad position") << withForm("Position", "poCentre") << QStringList{"Position", "poCentre"};
        QTest::newRow("unknown create handler") << withForm("OnCreate", "FormMake") << QStringList{"OnCreate", "FormMake"};
        // PictureClick exists, but it takes no TCloseAction&. The handler is found by name and
        // refused for its parameters, and the message has to name the missing type.
        QTest::newRow("close handler of other shape") << withForm("OnClose", "PictureClick")
                                                      << QStringList{"OnClose", "PictureClick", "TCloseAction"};
        QTest::newRow("unknown kind") << withForm("Components", QJsonArray{QJsonObject{{"Kind", "TGauge"}, {"Name", "Gauge1"}}})
                                      << QStringList{"Gauge1", "Kind", "TGauge"};
        // Without a name the control can only be identified by its place in the list, hence
        // "Components[0]".
        QTest::newRow("nameless control") << withForm("Components", QJsonArray{QJsonObject{{"Kind", "TImage"}}})
                                          << QStringList{"Components[0]", "Name"};
        // Numbers the forms would negate or add up past the int range.
        QTest::newRow("font height of the int minimum")
            << withForm("Font", QJsonObject{{"Name", "MS Sans Serif"}, {"Height", -2147483648.0}})
            << QStringList{"TestForm.Font", "Height", "-2147483648"};
        QTest::newRow("client height at the int maximum") << withForm("ClientHeight", 2147483647.0)
                                                          << QStringList{"TestForm", "ClientHeight", "2147483647"};
        QTest::newRow("window left beyond the screen's range") << withForm("Left", 40000)
                                                               << QStringList{"TestForm", "Left", "40000"};
        // Fits in an int by itself, but adding a width of 64 gives 2147483664, which is past
        // 2147483647. The range check has to come before such a sum.
        QTest::newRow("control left near the int maximum") << withPicture("Left", 2147483600.0)
                                                           << QStringList{"Picture", "Left", "2147483600"};
        // One more than 32767, so this row tests the edge of the permitted range.
        QTest::newRow("control height beyond the range") << withPicture("Height", 32768)
                                                         << QStringList{"Picture", "Height", "32768"};
        QTest::newRow("negative width") << withPicture("Width", -1) << QStringList{"Picture", "Width", "-1"};
        QTest::newRow("unknown property") << withPicture("Hnit", "x") << QStringList{"Picture", "Hnit"};
        // The text "4" is not taken as the number 4: a value of the wrong JSON type is refused,
        // not converted.
        QTest::newRow("text for a number") << withPicture("Left", "4") << QStringList{"Picture", "Left"};
        QTest::newRow("missing height") << withPicture("Height", QJsonValue::Undefined) << QStringList{"Picture", "Height"};
        QTest::newRow("unknown cursor") << withPicture("Cursor", "crHand") << QStringList{"Cursor", "crHand"};
        QTest::newRow("unknown handler") << withPicture("OnClick", "PictureKlick") << QStringList{"OnClick", "PictureKlick"};
        QTest::newRow("handler of other shape") << withPicture("OnClick", "WrongClick") << QStringList{"OnClick", "WrongClick"};
        // A click handler lacks the shift state and the coordinates that a move event passes, so
        // the same method is valid for OnClick and refused here.
        QTest::newRow("click handler for moves") << withPicture("OnMouseMove", "PictureClick")
                                                 << QStringList{"OnMouseMove", "PictureClick"};
        QTest::newRow("missing picture") << withPicture("Picture", picture("nothere.jpg")) << QStringList{"Picture", "nothere.jpg"};
        // Both sizes must be in the message, the file's 64×48 and the stated 65×48, so a reader
        // can see which of them to correct.
        QTest::newRow("picture of other size") << withPicture("Picture", picture("fixture-good.jpg", 65, 48))
                                               << QStringList{"fixture-good.jpg", "64×48", "65×48"};
        // The path reads "Picture.Picture" because a control named Picture has a property that is
        // also called Picture.
        QTest::newRow("unknown picture key") << withPicture("Picture", QJsonObject{{"File", "fixture-good.jpg"}, {"Width", 64}, {"Height", 48}, {"Dpi", 96}})
                                             << QStringList{"Picture.Picture", "Dpi"};
        QTest::newRow("progressive") << withPicture("Picture", picture("fixture-progressive.jpg")) << QStringList{"fixture-progressive.jpg", "基线"};
        QTest::newRow("no JFIF marker") << withPicture("Picture", picture("fixture-nojfif.jpg")) << QStringList{"fixture-nojfif.jpg", "JFIF"};
        QTest::newRow("bad header") << withPicture("Picture", picture("fixture-badheader.jpg"))
                                    << QStringList{"Picture", "fixture-badheader.jpg", "文件头"};
        QTest::newRow("not a JPEG") << withPicture("Picture", picture("fixture-notjpeg.jpg")) << QStringList{"fixture-notjpeg.jpg", "文件头"};
        // Values the library cannot honour are refused, never half-used.
        QTest::newRow("docked left") << withPicture("Align", "alLeft") << QStringList{"Picture", "Align", "alLeft"};
        QTest::newRow("docked right") << withPicture("Align", "alRight") << QStringList{"Picture", "Align", "alRight"};
        QTest::newRow("help button") << withForm("BorderIcons", QJsonArray{"biSystemMenu", "biHelp"})
                                     << QStringList{"BorderIcons", "biHelp"};
        // Four ways to break the pairing of description and pattern: no separator, an empty
        // pattern, an empty description, and three parts where the last description has no
        // pattern.
        for (const char* filter : {"程序", "程序|", "|*.exe", "程序|*.exe|所有文件"})
            QTest::newRow(qPrintable(QStringLiteral("dialog filter %1").arg(filter)))
                << withForm("Components", QJsonArray{QJsonObject{{"Kind", "TOpenDialog"}, {"Name", "Dialog1"}, {"Filter", filter}}})
                << QStringList{"Dialog1", "Filter"};
    }

    void definitionErrors()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QStringList, named);
        // A new form for each row, since a refused definition may already have set some of its
        // properties.
        TTestForm form(Application);
        try {
            loadDefinition(form, definition, QStringLiteral("Test.json"));
            QFAIL("the definition must be refused");
        } catch (const EDefinitionError& e) {
            QVERIFY2(e.Message.contains("Test.json"), qPrintable(e.Message));
            // Definition errors follow the same language rule as other messages. Key names and
            // values may stay Latin, because they do not form a run of three words.
            const QString why = notExplainedInChinese(e.Message);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            for (const QString& name : named)
                QVERIFY2(e.Message.contains(name), qPrintable(e.Message + " lacks " + name));
        }
    }

    // A dialog's Filter, pairs of description and patterns, as Qt's name filters.
    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QString() << QStringList();
        QTest::newRow("one type") << "程序|*.exe" << QStringList{"程序 (*.exe)"};
        // Splitting at "|" gives four parts and so two filters. Within a pattern the semicolon
        // becomes a space, which is the separator Qt uses inside the brackets.
        QTest::newRow("several patterns") << "程序|*.exe; *.com|所有文件|*.*"
                                          << QStringList{"程序 (*.exe *.com)", "所有文件 (*.*)"};
    }

    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // The `::` reaches the free function that this slot hides. The optional is checked before
        // it is read; an empty filter is valid and gives an empty list, not an absent one.
        const std::optional<QStringList> filters = ::nameFilters(filter);
        QVERIFY(filters);
        QCOMPARE(*filters, expected);
    }

    // Text and names in the user's locale, both ways; the C locale's ASCII
    // taken as UTF-8, as Qt takes it.
    void localeText_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QString gear = QStringLiteral("齿轮传动.exe");
        // Two bytes for each of the four Chinese characters, then ".exe" as plain ASCII: twelve
        // bytes, where UTF-8 takes sixteen.
        QTest::newRow("GB18030") << QByteArray("zh_CN.GB18030") << gear << QByteArray::fromHex("b3ddc2d6b4abb6af2e657865");
        QTest::newRow("UTF-8") << QByteArray("zh_CN.UTF-8") << gear << gear.toUtf8();
        QTest::newRow("C") << QByteArray("C") << gear << gear.toUtf8();
        // Outside the two-byte range: GB18030's four-byte form.
        QTest::newRow("GB18030, four bytes") << QByteArray("zh_CN.GB18030") << QStringLiteral("€𠀀")
                                             << QByteArray::fromHex("a2e395328236");
    }

    void localeText()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Only asks whether the system has the locale. The object is released at once, and the
        // conversions below go by the environment variable.
        const locale_t installed = newlocale(LC_CTYPE_MASK, locale.constData(), locale_t(nullptr));
        if (installed)
            freelocale(installed);
        if (!installed) {
            // On a developer's machine a missing locale skips the row. Under CI it fails, so the
            // conversions cannot go untested there unnoticed.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL(qPrintable("the locale " + locale + " is not installed"));
            QSKIP("the locale is not installed");
        }
        const QByteArray before = qgetenv("LC_ALL");
        // A guard is needed because a failing QCOMPARE returns from the function at once, and the
        // changed variable would then carry over into later tests.
        const auto restore = qScopeGuard([&] { qputenv("LC_ALL", before); });
        // The application is already running at this point, so the conversions must follow the
        // variable as it is when they are called, not as it was at the start.
        qputenv("LC_ALL", locale);
        // Compared as hex so that a failure prints readable bytes even where they are not valid
        // text in the terminal's encoding.
        QCOMPARE(toLocale(text).toHex(), bytes.toHex());
        QCOMPARE(fromLocale(bytes), text);
    }

    // The program's own pictures: baseline JFIF, nothing in them but the
    // picture (no comment, no EXIF or other application data).
    void picturesCarryNoMetadata_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList pictures = QDir(QStringLiteral(":/assets")).entryList({"*.jpg"});
        int real = 0;
        for (const QString& name : pictures) {
            if (name.startsWith("fixture-"))
                continue;
            QTest::newRow(qPrintable(name)) << ":/assets/" + name;
            ++real;
        }
        // Guards against a table that is empty or too short. If the pictures were not found among
        // the resources, there would be few rows or none, and nothing would be checked.
        QVERIFY(real >= 11);
    }

    void picturesCarryNoMetadata()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        TJPEGImage picture;
        picture.loadFromData(data, path);
        QVERIFY(picture.Width() > 0);
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
        QVERIFY(data.size() > 4 && p[0] == 0xFF && p[1] == 0xD8);
        QList<int> markers;
        // Steps from segment to segment by their lengths and stops at SOS (0xDA), because the
        // compressed data behind it has no length to step by.
        for (qsizetype i = 2; i + 4 <= data.size() && p[i] == 0xFF;) {
            const int marker = p[i + 1];
            markers << marker;
            if (marker == 0xDA)
                break;
            i += 2 + ((p[i + 2] << 8) | p[i + 3]);
        }
        // Shows that the walk reached the picture data. If it had broken off early, the list of
        // markers would be incomplete and the checks below would mean little.
        QVERIFY(markers.contains(0xDA));
        QCOMPARE(markers.first(), 0xE0);
        for (int marker : markers) {
            // The permitted markers are APP0, quantisation tables, baseline frame, Huffman tables,
            // restart interval and scan. A comment (0xFE) or EXIF (0xE1) is therefore refused.
            const bool allowed = marker == 0xE0 || marker == 0xDB || marker == 0xC0 || marker == 0xC4
                || marker == 0xDD || marker == 0xDA;
            QVERIFY2(allowed, qPrintable(QStringLiteral("marker 0x%1").arg(marker, 0, 16)));
        }
        // A second APP0 could carry more data, such as a JFIF extension with a thumbnail, so just
        // the one is accepted.
        QCOMPARE(markers.count(0xE0), 1);
    }

    void damagedPictureData()
    {
        Application->CreateForm(TestForm);
        // Looked up by name because the form class binds no field for this control.
        auto* damaged = qobject_cast<TImage*>(TestForm->findComponent("Damaged"));
        QVERIFY(damaged);
        TestForm->Show();
        // The damage shows only when the control is painted, so the window has to be on screen
        // before a message can be expected.
        QVERIFY(QTest::qWaitForWindowExposed(TestForm->Handle()));
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains("fixture-truncated.jpg"), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains("已损坏或不完整"), qPrintable(messages[0]));
        // The cell stays blank; painting again brings no second message, and
        // the loop goes on.
        const QImage cell = damaged->widget()->grab().toImage();
        const QImage good = TestForm->Picture->widget()->grab().toImage();
        // (32, 24) is the centre of a 64×48 cell, and (190, 90) is a bare spot near the corner of
        // the 200×100 window. Equal colours mean that nothing was drawn in the cell, and the good
        // picture's different colour shows that the comparison can tell.
        QCOMPARE(cell.pixelColor(32, 24), TestForm->Handle()->grab().toImage().pixelColor(190, 90));
        QVERIFY(good.pixelColor(32, 24) != cell.pixelColor(32, 24));
        // repaint() paints at once, without waiting for the event loop, so a second message would
        // already be in the list when it is counted at the end.
        damaged->widget()->repaint();
        bool ran = false;
        QTimer::singleShot(10, [&] { ran = true; });
        QTRY_VERIFY(ran);
        QCOMPARE(messages.size(), 1);
    }

    // A damaged picture is refused each time it is asked for, with its name
    // and the decoder's cause, never drawn half-grey.
    // Reading a stored picture's header gives back the pages of its bytes
    // (the kernel faults in up to 64 KiB about the header's page): they lie
    // unchanged in the executable, and a decode reads them in again.
    void storedPictureBytesGivenBack()
    {
        QString largest;
        for (const QString& name : QDir(QStringLiteral(":/assets")).entryList({QStringLiteral("*.jpg")})) {
            // The largest picture is chosen so that its bytes span several whole pages, as the
            // check on the range below requires.
            if (largest.isEmpty() || QResource(":/assets/" + name).size() > QResource(":/assets/" + largest).size())
                largest = name;
        }
        const QString path = ":/assets/" + largest;
        // For a resource stored uncompressed, Qt returns an array that refers to the stored bytes
        // without copying them, so its address lies in the mapped executable.
        const QByteArray bytes = QResource(path).uncompressedData();
        const auto page = quintptr(sysconf(_SC_PAGESIZE));
        // Rounds the start up and the end down to whole pages, since the pages at the edges also
        // hold neighbouring data. With 4096-byte pages, a range from 0x12345 to 0x1A800 becomes
        // 0x13000 to 0x1A000, which is seven pages.
        const quintptr begin = (quintptr(bytes.constData()) + page - 1) & ~(page - 1);
        const quintptr end = (quintptr(bytes.constData()) + quintptr(bytes.size())) & ~(page - 1);
        QVERIFY2(end - begin >= 4 * page, qPrintable(largest));
        // The present bit of each page of the range, from this process's page map.
        auto residentPages = [&] {
            QFile map(QStringLiteral("/proc/self/pagemap"));
            // The page map has one 8-byte entry per virtual page, so the entry for `begin` is at
            // its page number times 8. A failure returns -1, which equals no expected count.
            if (!map.open(QIODevice::ReadOnly) || !map.seek(qint64(begin / page * 8)))
                return -1;
            const QByteArray entries = map.read(qint64((end - begin) / page * 8));
            int n = 0;
            // The present flag is bit 63 of the entry, the top bit of its eighth byte in
            // little-endian order.
            for (qsizetype i = 0; i + 8 <= entries.size(); i += 8)
                n += (uchar(entries[i + 7]) & 0x80) ? 1 : 0;
            return n;
        };
        // Every page read first, as a decode would.
        (void)qChecksum(bytes);
        // Confirms the starting state. Without it, a count of zero after loading could just mean
        // that the pages had never been read in.
        QCOMPARE(residentPages(), int((end - begin) / page));
        TJPEGImage picture;
        // The third argument says that the bytes are those of a stored resource, and this is what
        // allows the loader to give their pages back.
        picture.loadFromData(bytes, largest, path);
        QCOMPARE(residentPages(), 0);
        QCOMPARE(picture.scaled(QSize(picture.Width() / 8, picture.Height() / 8)).size(),
                 QSize(picture.Width() / 8, picture.Height() / 8));
        // Bytes from elsewhere are the caller's, and stay as they are.
        (void)qChecksum(bytes);
        // Loaded without the resource path, so the loader has no claim on the bytes. The checksum
        // just before read the pages in again, and they must all still be there.
        TJPEGImage copy;
        copy.loadFromData(bytes, largest);
        QCOMPARE(residentPages(), int((end - begin) / page));
    }

    void damagedPictureRefusedEachTime()
    {
        TJPEGImage picture;
        picture.loadFromData(resource("fixture-truncated.jpg"), "fixture-truncated.jpg");
        // Two attempts, because a failure must not be remembered as a finished picture that the
        // second call would then return.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                picture.scaled(QSize(64, 48));
                QFAIL("damaged data must be refused");
            } catch (const EInvalidGraphic& e) {
                QVERIFY2(e.Message.contains("fixture-truncated.jpg"), qPrintable(e.Message));
                QVERIFY2(e.Message.contains("已损坏或不完整"), qPrintable(e.Message));
            }
        }
        // Failed decodes count too. Two shows that the second refusal came from decoding again and
        // not from a stored result.
        QCOMPARE(picture.decodeCount(), 2);
    }

    // The program runs on one thread: making the application and building a
    // window start no thread, on one processor or several (offscreen, Qt
    // starts none of its own either).
    void startRunsOnOneThread_data()
    {
        QTest::addColumn<int>("processors");
        QTest::newRow("one processor") << 1;
        QTest::newRow("two processors") << 2;
    }

    void startRunsOnOneThread()
    {
        QFETCH(int, processors);
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        if (CPU_COUNT(&all) < processors)
            QSKIP("this machine lets the test use fewer processors than the row needs");
        // The affinity belongs to the process's thread and would outlast this row, so it is put
        // back even when a check returns early.
        const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof all, &all); });
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        // Takes the lowest-numbered processors out of those allowed. If 2, 5 and 7 are allowed and
        // two are wanted, it picks 2 and 5; starting blindly at 0 could ask for one that is not
        // permitted.
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < processors; ++cpu) {
            if (CPU_ISSET(cpu, &all))
                CPU_SET(cpu, &chosen);
        }
        QCOMPARE(sched_setaffinity(0, sizeof chosen, &chosen), 0);
        // Linux shows one directory per thread of the process here, so counting the directories
        // counts the threads.
        auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        // init() has already made an application. It is dropped first so that the count taken next
        // is without one, and the new start can be measured from its beginning.
        app.reset();
        // The test's own (QtTest's watchdog) are there before.
        const auto before = threads();
        startApplication();
        QCOMPARE(threads(), before);
        Application->CreateForm(TestForm);
        // Makes sure that the window really was built with its picture, so the thread count that
        // follows covers that work too.
        QVERIFY(TestForm->pictureLoadedAtCreate);
        QCOMPARE(threads(), before);
    }

    void handlerExceptionGoesToDefaultHandler()
    {
        Application->CreateForm(TestForm);
        TestForm->throwOnClick = true;
        TestForm->Show();
        QVERIFY(QTest::qWaitForWindowExposed(TestForm->Handle()));
        QTest::mouseClick(TestForm->Picture->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(TestForm->clicks, 1);
        // Exactly one entry, equal to the exception's text: the handler must be called once and
        // add nothing to the message.
        QCOMPARE(messages, QStringList{"计算程序出错"});
        TestForm->throwOnClick = false;
        // After the failed click the form has to go on working, so a second click must reach the
        // handler as usual.
        QTest::mouseClick(TestForm->Picture->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(TestForm->clicks, 2);
    }

    void defaultHandlerShowsABox()
    {
        // With no handler set, the text takes the other way, into a message box, where the hook
        // from startApplication() picks it up.
        Application->OnException = nullptr;
        Application->handleException(nullptr, "出错了");
        QCOMPARE(messages, QStringList{"出错了"});
    }

    void closeOfOtherFormHides_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("hide") << int(caHide) << false;
        QTest::newRow("none") << int(caNone) << true;
    }

    void closeOfOtherFormHides()
    {
        QFETCH(int, action);
        QFETCH(bool, visibleAfter);
        // Created first so that it becomes the main form. TestForm is then an ordinary window, and
        // closing it must not end the program.
        Application->CreateForm(SecondForm);
        Application->CreateForm(TestForm);
        TestForm->closeAction = TCloseAction(action);
        TestForm->Show();
        // Closes the Qt widget and not the form object, as the window system does when the user
        // closes a window. FormClose still has to be asked for its action.
        TestForm->Handle()->close();
        QCOMPARE(TestForm->Visible(), visibleAfter);
        QVERIFY(!Application->terminated());
    }

    // Sent with the window, the icon's sizes would be on the way to the
    // first frame: the windows get it right after that frame. They carry the
    // sizes a title bar or task bar draws, up to 64 pixels (the larger ones
    // are the desktop's, installed as files); a size between two is the next
    // larger picture scaled down, never a larger pixmap than asked for.
    void iconGivenAfterTheFirstFrame_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("given");
        for (int side : {16, 32, 48, 64})
            QTest::addRow("%d", side) << side << side;
        QTest::newRow("between 32 and 48") << 40 << 40;
        QTest::newRow("below the smallest") << 8 << 8;
        // The largest picture has 64 pixels and is not enlarged, so asking for 256 gives 64.
        QTest::newRow("above the largest") << 256 << 64;
    }

    void iconGivenAfterTheFirstFrame()
    {
        QFETCH(int, asked);
        QFETCH(int, given);
        // As at a start: the row before gave the toolkit the icon.
        QApplication::setWindowIcon(QIcon());
        Application->CreateForm(TestForm);
        const QList<QSize> sizes {{16, 16}, {32, 32}, {48, 48}, {64, 64}};
        // iconAtPaint starts as true, the failing value, so it can only become false through a
        // paint that was actually observed.
        bool painted = false, iconAtPaint = true;
        QWidget* window = TestForm->Handle();
        QIcon windowIcon;
        // Installed on the application, so it sees events before their widgets do, and it picks
        // out paints of widgets that belong to the one window under test.
        struct PaintWatch : QObject {
            QWidget* window;
            std::function<void()> onPaint;
            bool eventFilter(QObject* watched, QEvent* e) override
            {
                // std::exchange empties the callback before calling it, so just the first paint is
                // recorded and a later one cannot overwrite the result.
                if (e->type() == QEvent::Paint && onPaint && watched->isWidgetType()
                    && static_cast<QWidget*>(watched)->window() == window)
                    std::exchange(onPaint, nullptr)();
                // False lets the event go on to its widget; the filter watches and changes
                // nothing.
                return false;
            }
        } paints;
        paints.window = window;
        paints.onPaint = [&] {
            painted = true;
            iconAtPaint = QApplication::windowIcon().availableSizes() == sizes;
        };
        QApplication::instance()->installEventFilter(&paints);
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            // The icon is copied before Terminate(), because the form and its window are gone once
            // Run() returns.
            if (window->windowIcon().availableSizes() == sizes) {
                windowIcon = window->windowIcon();
                Application->Terminate();
            }
        });
        poll.start(5);
        // An upper limit, so the loop ends even if the icon never comes. The size comparisons
        // after Run() then fail instead of the test hanging.
        QTimer::singleShot(5000, [] { Application->Terminate(); });
        Application->Run();
        QVERIFY(painted);
        QVERIFY(!iconAtPaint);
        QCOMPARE(QApplication::windowIcon().availableSizes(), sizes);
        QCOMPARE(windowIcon.availableSizes(), sizes);
        const QImage image = windowIcon.pixmap(QSize(asked, asked)).toImage();
        QCOMPARE(image.size(), QSize(given, given));
        QCOMPARE(windowIcon.actualSize(QSize(asked, asked)), QSize(given, given));
        // The gear's hub, right of its hole, is drawn; the corners are clear.
        QCOMPARE(qAlpha(image.pixel(given * 31 / 48, given / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void terminateTwiceEndsOnce()
    {
        Application->CreateForm(TestForm);
        int destroyed = 0;
        connect(TestForm, &QObject::destroyed, [&] { ++destroyed; });
        bool handlerFinished = false;
        // A zero timer fires once the loop in Run() is turning, so both requests to end come from
        // inside a running handler, as they would in use.
        QTimer::singleShot(0, [&] {
            // Closing the main form already asks the program to end, and Terminate() is then the
            // second request for the same thing.
            TestForm->Close();
            Application->Terminate();
            // The form must still exist and be visible here: the shutdown waits until the handler
            // has returned, so a handler may use its form after asking for the end.
            handlerFinished = TestForm->Visible();
        });
        Application->Run();
        QVERIFY(handlerFinished);
        QVERIFY(Application->terminated());
        // Both requests together may destroy the form only once; the COM set-up and the list of
        // forms are also gone by the time Run() returns.
        QCOMPARE(destroyed, 1);
        QVERIFY(!coIsInitialized());
        QVERIFY(Application->forms().empty());
        // The second request leaves nothing behind to end a later loop.
        app.reset();
        // A new loop with 50 ms to run. A quit request left over from the second Terminate() would
        // end it before the timer fires, and `survived` would stay false.
        QEventLoop loop;
        bool survived = false;
        QTimer::singleShot(50, [&] { survived = true; loop.quit(); });
        loop.exec();
        QVERIFY(survived);
    }
};

// The include after this line brings in the meta-object code for the Q_OBJECT classes. They are
// declared in a source file and not in a header, so the program would not link without it.
QTEST_MAIN(PlatformTest)
#include "tst_platform.moc"
