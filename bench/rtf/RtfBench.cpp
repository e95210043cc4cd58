// The RTF reader on the shapes of input that must stay linear: one long
// paragraph of many runs, many pictures, a long HYPERLINK field
// instruction, and a table of many rows. Each is read into a document that has a layout, as the
// document of a text view has.

#include "platform/RtfReader.h"

#include <QtCore/QBuffer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>

#include <benchmark/benchmark.h>

namespace {

// One paragraph of about bytes bytes, its format changing every few words.
QByteArray longParagraph(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 ";
    const QByteArray piece = "plain words here {\\b bold words} and {\\i italic} text, ";
    rtf.reserve(bytes + piece.size() + 8);
    while (rtf.size() < bytes)
        rtf += piece;
    rtf += "}";
    return rtf;
}

QByteArray pictures(int count)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray picture = "{\\pict\\pngblip\\picw2\\pich2 " + png.toHex() + "} and ";
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < count; ++i)
        rtf += picture;
    rtf += "}";
    return rtf;
}

// A HYPERLINK instruction of about bytes bytes: a long URL, then many
// switches and arguments.
QByteArray longHyperlink(qsizetype bytes)
{
    QByteArray instruction = "HYPERLINK \"http://example.org/" + QByteArray(bytes / 2, 'a') + "\"";
    while (instruction.size() < bytes)
        instruction += " \\\\o \"tip\" word";
    return "{\\rtf1\\ansi {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt link}} after}";
}

// A table of rows of three cells, as other word processors write it.
QByteArray tableRows(int rows)
{
    const QByteArray row = "\\trowd\\trgaph108\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl one"
                           "\\cell\\pard\\intbl two\\cell\\pard\\intbl three\\cell\\row\n";
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < rows; ++i)
        rtf += row;
    rtf += "\\pard after}";
    return rtf;
}

void read(benchmark::State& state, const QByteArray& rtf)
{
    for (auto _ : state) {
        QTextDocument document;
        document.documentLayout();
        platform::RtfReader::read(rtf, &document);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * rtf.size());
}

void BM_ReadLongParagraph(benchmark::State& state)
{
    read(state, longParagraph(state.range(0)));
}
BENCHMARK(BM_ReadLongParagraph)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_ReadPictures(benchmark::State& state)
{
    read(state, pictures(int(state.range(0))));
}
BENCHMARK(BM_ReadPictures)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadLongHyperlinkInstruction(benchmark::State& state)
{
    read(state, longHyperlink(state.range(0)));
}
BENCHMARK(BM_ReadLongHyperlinkInstruction)
    ->Arg(40 << 10)
    ->Arg(160 << 10)
    ->Arg(640 << 10)
    ->Unit(benchmark::kMillisecond);

void BM_ReadTableRows(benchmark::State& state)
{
    read(state, tableRows(int(state.range(0))));
}
BENCHMARK(BM_ReadTableRows)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
