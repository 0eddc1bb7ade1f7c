// A stand-in for a tool program of the course, in the demonstration suite of
// the build tree: one executable linked under every program name the main
// window starts. It shows a window titled with the calculation that name
// stands for and closes on Esc or by its close button.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    // The links share one file, so only the name this was started by tells
    // which tool it is.
    const QString name = argc > 0 ? QFileInfo(QFile::decodeName(argv[0])).fileName() : QString();
    QFile table(QStringLiteral(":/standin/tools.json"));
    table.open(QIODevice::ReadOnly);
    const QString calculation = QJsonDocument::fromJson(table.readAll()).object().value(name).toString();
    if (calculation.isEmpty()) {
        std::fprintf(stderr, "%s: the main window starts no program of this name\n", qPrintable(name));
        return 2;
    }

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(calculation);
    auto* heading = new QLabel(calculation);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    auto* line = new QLabel(QStringLiteral("本程序是演示套件中的替身，代替课程的“%1”程序（%2），不做计算。")
                                .arg(calculation, name));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(line);
    new QShortcut(Qt::Key_Escape, &window, &window, &QWidget::close);
    window.show();
    return app.exec();
}
