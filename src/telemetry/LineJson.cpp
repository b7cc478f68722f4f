/*
 * Parses one JSON document into a LineJson tree in a single recursive-descent pass. It records,
 * for each value, the line it starts on and, for each object key, the line of that key.
 * ParseLineJson builds a Parser over the text and calls Document, which reads one value and then
 * allows only blanks after it. Value dispatches on the first character to Object, Array, String, a
 * literal or Number, and containers recurse back into Value with the depth raised by one. All
 * these steps share the parser's line counter and first error message, which ParseLineJson reads
 * back on failure.
 */
#include "telemetry/LineJson.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace telmora {

// Linear search in file order that returns the first member with the key, or null. The parser
// refuses repeated keys, so in a parsed object at most one member matches.
const LineJson* LineJson::Find(const QString& key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

bool LineJson::IsInteger() const {
    // True for finite numbers with no fractional part: 3.0 and 1e20 pass, 2.5 fails. The magnitude
    // is not checked against any integer type.
    return type == Type::Number && std::isfinite(number) && std::floor(number) == number;
}

namespace {

// A value whose depth exceeds this fails. The root value is depth 0, so values at depths 0 through
// 64 are accepted.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(const QByteArray& text) : text_(text) {}

    bool Document(LineJson& out) {
        SkipBlanks();
        if (!Value(out, 0)) return false;
        SkipBlanks();
        if (pos_ != text_.size()) return Fail("text after the end of the document");
        return true;
    }

    int line = 1;
    QString error;

private:
    // Keeps only the first reason. The innermost failing step sets it, and every caller above
    // returns false without overwriting it.
    bool Fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Returns '\0' past the end, which no case in Value and no punctuation check accepts, so
    // running out of text is reported as a syntax error such as "a value expected".
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            // Lines are counted only here. Strings refuse raw control characters, so every newline
            // in valid text passes through this loop.
            if (c == '\n') ++line;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
            ++pos_;
        }
    }
    // Consumes one character per matched letter. A prefix such as "tru" fails here, while extra
    // letters as in "truex" are left for the caller, whose next check rejects them.
    bool Literal(const char* word) {
        for (const char* p = word; *p; ++p, ++pos_)
            if (AtEnd() || text_[pos_] != *p) return Fail(QStringLiteral("unknown word"));
        return true;
    }

    bool Value(LineJson& out, int depth) {
        if (depth > kMaxDepth) return Fail(QStringLiteral("nested too deeply"));
        // The caller has already skipped blanks, so this is the line of the value's first
        // character.
        out.line = line;
        switch (Peek()) {
        case '{':
            return Object(out, depth);
        case '[':
            return Array(out, depth);
        case '"':
            out.type = LineJson::Type::String;
            return String(out.string);
        case 't':
            out.type = LineJson::Type::Bool;
            out.boolean = true;
            return Literal("true");
        case 'f':
            out.type = LineJson::Type::Bool;
            // boolean keeps its default of false.
            return Literal("false");
        case 'n':
            out.type = LineJson::Type::Null;
            return Literal("null");
        default:
            return Number(out);
        }
    }

    bool Object(LineJson& out, int depth) {
        out.type = LineJson::Type::Object;
        ++pos_;
        SkipBlanks();
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"') return Fail(QStringLiteral("a key in double quotes expected"));
            // Taken before the key is read, so it is the line of the key's opening quote. keyLines
            // stays parallel to members, with one entry per member.
            const int keyLine = line;
            QString key;
            if (!String(key)) return false;
            // Each new key is compared with all earlier ones, so an object with n keys costs about
            // n²/2 comparisons.
            if (out.Find(key)) return Fail(QStringLiteral("key \"%1\" given twice").arg(key));
            SkipBlanks();
            if (Peek() != ':') return Fail(QStringLiteral("':' expected after a key"));
            ++pos_;
            SkipBlanks();
            LineJson value;
            if (!Value(value, depth + 1)) return false;
            out.members.emplace_back(key, std::move(value));
            out.keyLines.push_back(keyLine);
            SkipBlanks();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == '}') {
                ++pos_;
                return true;
            }
            return Fail(QStringLiteral("',' or '}' expected"));
        }
    }

    bool Array(LineJson& out, int depth) {
        out.type = LineJson::Type::Array;
        ++pos_;
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            LineJson value;
            if (!Value(value, depth + 1)) return false;
            out.items.push_back(std::move(value));
            SkipBlanks();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return true;
            }
            return Fail(QStringLiteral("',' or ']' expected"));
        }
    }

    bool String(QString& out) {
        ++pos_; // opening quote
        // Raw bytes are gathered and decoded from UTF-8 once at the end, so multi-byte characters
        // written directly in the text pass through unchanged.
        QByteArray bytes;
        for (;;) {
            if (AtEnd()) return Fail(QStringLiteral("string not closed"));
            const char c = text_[pos_++];
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail(QStringLiteral("control character in a string"));
            if (c != '\\') {
                bytes.append(c);
                continue;
            }
            if (AtEnd()) return Fail(QStringLiteral("string not closed"));
            const char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                bytes.append(e);
                break;
            case 'b':
                bytes.append('\b');
                break;
            case 'f':
                bytes.append('\f');
                break;
            case 'n':
                bytes.append('\n');
                break;
            case 'r':
                bytes.append('\r');
                break;
            case 't':
                bytes.append('\t');
                break;
            case 'u': {
                // Exactly four hex digits must follow. The code unit they give is converted to
                // UTF-8 and added to the bytes.
                if (pos_ + 4 > text_.size()) return Fail(QStringLiteral("bad \\u escape"));
                bool ok = false;
                const uint code = text_.mid(pos_, 4).toUInt(&ok, 16);
                if (!ok) return Fail(QStringLiteral("bad \\u escape"));
                pos_ += 4;
                bytes.append(QString(QChar(static_cast<char16_t>(code))).toUtf8());
                break;
            }
            default:
                return Fail(QStringLiteral("bad escape in a string"));
            }
        }
        out = QString::fromUtf8(bytes);
        return true;
    }

    bool Number(LineJson& out) {
        // Checks the JSON number grammar first (optional minus, digits, optional fraction,
        // optional exponent) and only then converts the scanned slice. For example, "-1.5e3" gives
        // -1500, while "1." and "1e" fail before any conversion.
        const qsizetype start = pos_;
        if (Peek() == '-') ++pos_;
        if (!std::isdigit(static_cast<unsigned char>(Peek())))
            return Fail(QStringLiteral("a value expected"));
        while (std::isdigit(static_cast<unsigned char>(Peek())))
            ++pos_;
        if (Peek() == '.') {
            ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(Peek())))
                return Fail(QStringLiteral("digits expected after '.'"));
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(Peek())))
                return Fail(QStringLiteral("digits expected in an exponent"));
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                ++pos_;
        }
        bool ok = false;
        out.type = LineJson::Type::Number;
        out.number = text_.mid(start, pos_ - start).toDouble(&ok);
        // Values too large for a double, such as 1e999, are refused here.
        if (!ok || !std::isfinite(out.number)) return Fail(QStringLiteral("number out of range"));
        return true;
    }

    // A reference to the caller's text, so a Parser must not outlive the array it reads.
    const QByteArray& text_;
    qsizetype pos_ = 0;
};

} // namespace

bool ParseLineJson(const QByteArray& text, LineJson& out, int& errorLine, QString& error) {
    Parser parser(text);
    // out is reset first. On failure it holds whatever was built before the error, and errorLine
    // is the line the parser had reached.
    out = LineJson{};
    if (parser.Document(out)) return true;
    errorLine = parser.line;
    error = parser.error;
    return false;
}

} // namespace telmora
