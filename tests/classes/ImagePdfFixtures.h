#pragma once
// Small PDFs written object by object, for the checks made before the PDF
// library gets a document.

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace mediatest {

// A PDF of the objects (object i + 1 is objects[i]) with a cross-reference
// table and a trailer naming object root as the catalogue; tail is appended
// after it, as an incremental update would be.
inline QByteArray pdfOfObjects(const QList<QByteArray>& objects, int root = 1,
                               const QByteArray& tail = QByteArray())
{
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << int(body.size());
        body += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(body.size());
    body += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        body += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " +
            QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) +
            "\n%%EOF\n";
    return body + tail;
}

// A PDF 1.5 whose page tree is two nodes, each the other's kid, kept in an
// object stream (filtered by FlateDecode when flate, else ASCIIHexDecode)
// and found through a cross-reference stream.
inline QByteArray pdfWithLoopInObjectStream(bool flate)
{
    QByteArray body = "%PDF-1.5\n";
    const int catalogue = int(body.size());
    body += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const QByteArray two = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const QByteArray three = "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>";
    const QByteArray header = "2 0 3 " + QByteArray::number(two.size() + 1) + " ";
    const QByteArray content = header + two + " " + three;
    const QByteArray data = flate ? qCompress(content).mid(4) : content.toHex() + ">";
    const int stream = int(body.size());
    body += "4 0 obj\n<< /Type /ObjStm /N 2 /First " + QByteArray::number(header.size()) +
            (flate ? " /Filter /FlateDecode" : " /Filter /ASCIIHexDecode") + " /Length " +
            QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const int xref = int(body.size());
    QByteArray entries;
    auto entry = [&entries](int type, int field, int index) {
        entries.append(char(type));
        entries.append(char((field >> 8) & 0xFF));
        entries.append(char(field & 0xFF));
        entries.append(char(index));
    };
    entry(0, 0, 255);
    entry(1, catalogue, 0);
    entry(2, 4, 0);
    entry(2, 4, 1);
    entry(1, stream, 0);
    entry(1, xref, 0);
    body += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Length " +
            QByteArray::number(entries.size()) + " >>\nstream\n" + entries +
            "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

// The smallest page-tree loop: the root node and its one kid name each other.
inline QByteArray pdfWithPageTreeLoop()
{
    return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
}

} // namespace mediatest
