#include "document/pdfcontentwalker.h"

#include <qpdf/Pipeline.hh>

#include <QList>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Keeps a stream's decoded bytes up to a limit; beyond it, it refuses
// every further byte by throwing, which ends the decoding there instead of
// inflating the rest of a bomb for nothing.
class BoundedSink : public Pipeline
{
public:
    BoundedSink(std::string *out, size_t limit)
        : Pipeline("bounded", nullptr)
        , m_out(out)
        , m_limit(limit)
    {
    }
    void write(unsigned char const *data, size_t length) override
    {
        if (m_over || length > m_limit - m_out->size()) {
            m_over = true;
            throw std::length_error("page content beyond its limit");
        }
        m_out->append(reinterpret_cast<const char *>(data), length);
    }
    void finish() override {}
    bool over() const { return m_over; }

private:
    std::string *m_out;
    size_t m_limit;
    bool m_over = false;
};

// Tokens in content, counted generously (each delimiter one): the parser
// builds an object for every number of an array before the walk sees the
// array, so the limit on objects is checked before parsing.
qint64 tokens(const std::string &content)
{
    qint64 count = 0;
    bool inToken = false;
    for (const char c : content) {
        switch (c) {
        case ' ': case '\n': case '\r': case '\t': case '\f': case '\0':
            inToken = false;
            break;
        case '[': case ']': case '<': case '>': case '(': case ')': case '{': case '}': case '/':
            ++count;
            inToken = false;
            break;
        default:
            if (!inToken)
                ++count;
            inToken = true;
        }
    }
    return count;
}

} // namespace

double PdfContentWalker::number(QPDFObjectHandle object, double fallback)
{
    double value = fallback;
    if (!object.getValueAsNumber(value) || !std::isfinite(value))
        return fallback;
    return value;
}

class PdfContentWalker::Callbacks : public QPDFObjectHandle::ParserCallbacks
{
public:
    Callbacks(PdfContentWalker *walker, QPDFObjectHandle resources, const QTransform &ctm, bool inForm)
        : m_walker(walker)
        , m_resources(resources)
        , m_inForm(inForm)
    {
        m_state.ctm = ctm;
    }

    void handleObject(QPDFObjectHandle object) override
    {
        if (--m_walker->m_objectsLeft < 0) {
            m_walker->m_overLimit = true;
            m_walker->m_otherContent = true;
        }
        if (m_walker->m_otherContent) {
            // The answer is known: the page goes to the rasterizer.
            terminateParsing();
            return;
        }
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        operate(object.getOperatorValue());
        m_operands.clear();
        if (m_walker->m_otherContent)
            terminateParsing();
    }
    void handleEOF() override {}

private:
    struct State {
        QTransform ctm;
        int textMode = 0;
        bool clipped = false;
        bool transparent = false;
    };

    void visible() { m_walker->m_otherContent = true; }

    void operate(const std::string &op)
    {
        if (op == "q") {
            m_stack.push_back(m_state);
        } else if (op == "Q") {
            if (!m_stack.empty()) {
                m_state = m_stack.back();
                m_stack.pop_back();
            }
        } else if (op == "cm") {
            if (m_operands.size() == 6) {
                const QTransform m(number(m_operands[0]), number(m_operands[1]), number(m_operands[2]),
                                   number(m_operands[3]), number(m_operands[4]), number(m_operands[5]));
                m_state.ctm = m * m_state.ctm;
            }
        } else if (op == "Tr") {
            if (m_operands.size() == 1)
                m_state.textMode = int(number(m_operands[0]));
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            // Render mode 3 is the OCR layer a scanner lays over its image.
            if (m_state.textMode != 3)
                visible();
        } else if (op == "re") {
            if (m_operands.size() == 4)
                m_path.append(QRectF(number(m_operands[0]), number(m_operands[1]), number(m_operands[2]),
                                     number(m_operands[3]))
                                  .normalized());
            else
                m_pathOther = true;
        } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h") {
            m_pathOther = true;
        } else if (op == "W" || op == "W*") {
            m_clipPending = true;
        } else if (op == "n" || op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B"
                   || op == "B*" || op == "b" || op == "b*") {
            if (op != "n")
                visible();
            if (m_clipPending && !clipCoversPage())
                m_state.clipped = true;
            m_clipPending = false;
            m_path.clear();
            m_pathOther = false;
        } else if (op == "sh" || op == "BI" || op == "d0" || op == "d1") {
            visible();
        } else if (op == "gs") {
            if (m_operands.size() == 1 && m_operands[0].isName() && !plainState(m_operands[0].getName()))
                m_state.transparent = true;
        } else if (op == "Do") {
            draw();
        }
    }

    void draw()
    {
        if (m_operands.size() != 1 || !m_operands[0].isName()) {
            visible();
            return;
        }
        QPDFObjectHandle xobjects = m_resources.isDictionary() ? m_resources.getKey("/XObject") : QPDFObjectHandle();
        QPDFObjectHandle xobject = xobjects.isDictionary() ? xobjects.getKey(m_operands[0].getName()) : QPDFObjectHandle();
        if (!xobject.isStream()) {
            visible();
            return;
        }
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        const std::string kind = subtype.isName() ? subtype.getName() : std::string();
        // Images are placed by the page itself; one inside a form would
        // need the form's clip and group, which are left to the rasterizer.
        if (kind == "/Image" && !m_inForm) {
            m_walker->m_placements.push_back({xobject, m_state.ctm, m_state.clipped, m_state.transparent});
            return;
        }
        if (kind != "/Form" || m_inForm) {
            visible();
            return;
        }
        // A form drawing nothing visible (invisible OCR text) leaves the
        // page a scan; its own matrix and resources apply inside.
        QPDFObjectHandle matrix = dict.getKey("/Matrix");
        QTransform formMatrix;
        if (matrix.isArray() && matrix.getArrayNItems() == 6)
            formMatrix = QTransform(number(matrix.getArrayItem(0)), number(matrix.getArrayItem(1)),
                                    number(matrix.getArrayItem(2)), number(matrix.getArrayItem(3)),
                                    number(matrix.getArrayItem(4)), number(matrix.getArrayItem(5)));
        QPDFObjectHandle resources = dict.getKey("/Resources");
        m_walker->walkStream(xobject, resources.isDictionary() ? resources : m_resources, formMatrix * m_state.ctm,
                             true);
    }

    // A clip made of one rectangle that holds the whole page clips nothing.
    bool clipCoversPage()
    {
        if (m_pathOther || m_path.size() != 1)
            return false;
        const QRectF onPage = (m_state.ctm * m_walker->m_toPage).mapRect(m_path.first());
        return onPage.adjusted(-0.5, -0.5, 0.5, 0.5).contains(m_walker->m_shown);
    }

    // An extended graphics state that changes nothing about how an opaque
    // image is painted.
    bool plainState(const std::string &name)
    {
        if (!m_resources.isDictionary())
            return false;
        QPDFObjectHandle states = m_resources.getKey("/ExtGState");
        if (!states.isDictionary())
            return false;
        QPDFObjectHandle state = states.getKey(name);
        if (!state.isDictionary())
            return false;
        for (const std::string &key : state.getKeys()) {
            QPDFObjectHandle value = state.getKey(key);
            if (key == "/Type" || key == "/LW" || key == "/LC" || key == "/LJ" || key == "/ML" || key == "/D"
                || key == "/RI" || key == "/OP" || key == "/op" || key == "/OPM" || key == "/FL" || key == "/SM"
                || key == "/SA" || key == "/AIS")
                continue;
            if ((key == "/CA" || key == "/ca") && number(value, 0) == 1)
                continue;
            if (key == "/SMask" && value.isName() && value.getName() == "/None")
                continue;
            if (key == "/BM" && value.isName() && (value.getName() == "/Normal" || value.getName() == "/Compatible"))
                continue;
            return false;
        }
        return true;
    }

    PdfContentWalker *m_walker;
    QPDFObjectHandle m_resources;
    bool m_inForm;
    std::vector<QPDFObjectHandle> m_operands;
    std::vector<State> m_stack;
    State m_state;
    QList<QRectF> m_path;
    bool m_pathOther = false;
    bool m_clipPending = false;
};

PdfContentWalker::PdfContentWalker(QPDFPageObjectHelper page, const QRectF &shown, const QTransform &toPage)
    : m_page(page)
    , m_shown(shown)
    , m_toPage(toPage)
{
}

void PdfContentWalker::walk()
{
    QPDFObjectHandle page = m_page.getObjectHandle();
    walkStream(page.getKey("/Contents"), m_page.getAttribute("/Resources", false), QTransform(), false);
}

bool PdfContentWalker::decoded(QPDFObjectHandle streams, std::string *out)
{
    BoundedSink sink(out, m_bytesLeft);
    bool piped = true;
    try {
        if (streams.isStream()) {
            piped = streams.pipeStreamData(&sink, 0, qpdf_dl_specialized);
        } else {
            std::string all;
            streams.pipeContentStreams(&sink, "page", all);
        }
    } catch (const std::length_error &) {
        // Thrown by the sink; any other exception is qpdf's own.
    }
    if (sink.over()) {
        m_overLimit = true;
        return false;
    }
    m_bytesLeft -= out->size();
    return piped;
}

void PdfContentWalker::walkStream(QPDFObjectHandle streams, QPDFObjectHandle resources, const QTransform &ctm,
                                  bool inForm)
{
    if (m_otherContent)
        return;
    if (!streams.isStream() && !streams.isArray()) {
        // A page without content shows nothing.
        if (!streams.isNull())
            m_otherContent = true;
        return;
    }
    std::string content;
    if (!decoded(streams, &content)) {
        m_otherContent = true;
        return;
    }
    if (tokens(content) > m_objectsLeft) {
        m_overLimit = true;
        m_otherContent = true;
        return;
    }
    QPDF *owner = m_page.getObjectHandle().getOwningQPDF();
    Callbacks callbacks(this, resources, ctm, inForm);
    QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(owner, content), &callbacks);
}
