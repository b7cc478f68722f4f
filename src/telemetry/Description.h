#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace telmora {

// How a raw value becomes an engineering value.
struct Conversion {
    enum class Kind { None, Linear, Divide, Polynomial, PowerLaw, Table };
    Kind kind = Kind::None;
    std::vector<double> coefficients; // Linear: slope, offset; Divide: divisor; Polynomial: c0, c1
                                      // ..; PowerLaw: a, b
    std::vector<std::pair<double, double>> table; // Table: (raw, value), raw strictly increasing

    double Apply(double raw, bool& outside) const;
};

// One field of a binary layout: a bit string taken MSB-first from a byte and bit offset.
struct FieldSpec {
    enum class Type { Unsigned, Signed, SignMagnitude, Flag, Enum, Ascii, Hex };
    QString name;
    int line = 0;              // where the field is described
    int byte = 0;              // from the start of the decoded data
    int bit = 0;               // 0 = most significant bit of that byte
    int bits = 8;              // width of one element
    bool littleEndian = false; // byte-aligned whole bytes only
    Type type = Type::Unsigned;
    int count = 1;      // elements of an array; name[0], name[1] ...
    int strideBits = 0; // distance between elements (bits when 0)
    Conversion conversion;
    std::vector<std::int64_t> errorValues; // raw values that are sensor error codes
    QString unit;
    std::map<std::int64_t, QString> enumTexts;
    QString note;
    std::vector<QString> elementNames; // "name" or "name[0]" ..., made once by Prepare()
    bool discriminator = false;        // a section's condition reads it

    int StrideBits() const { return strideBits > 0 ? strideBits : bits; }
    long long EndBit() const {
        return (static_cast<long long>(byte) * 8 + bit) +
               static_cast<long long>(count - 1) * StrideBits() + bits;
    }
};

// When a section applies; every condition given must hold.
struct SectionCondition {
    int minLength = -1, maxLength = -1; // data length range in bytes
    QString field;                      // a field decoded before
    std::vector<std::int64_t> values;   // raw values of that field that select the section
    int bytesAt = -1;                   // leading bytes at an offset
    QByteArray bytes;
};

struct Section {
    QString name;
    int line = 0;
    SectionCondition when;
    std::vector<FieldSpec> fields;
    QStringList then;      // sections tried in order after this one; the first that applies follows
    std::vector<int> next; // indices of then, made by Prepare()
};

// One value of a ';'-separated text record.
struct RecordFieldSpec {
    QString name;
    enum class Type { Integer, Hex, Text } type = Type::Integer;
    Conversion conversion;
    std::vector<std::int64_t> errorValues;
    QString unit;
};

struct RecordType {
    QString key; // the record's leading fields joined with ';' ("M1;LOG")
    int line = 0;
    std::vector<RecordFieldSpec> fields;
};

struct TextRecords {
    int skipBytes = 0; // bytes before the text
    QString separator = QStringLiteral(";");
    int keyFields = 2;        // fields that name the record type
    QStringList commonFields; // fields that follow the key in every record (the time stamp)
    std::vector<RecordType> types;
};

// Which frames a description decodes.
struct MatchRule {
    int catalogueNumber = 0;     // 0: any satellite
    bool ax25 = false;           // data starts after the AX.25 header (info field)
    QString source, destination; // "CALL-SSID"; blanks in a call are written as is
    bool anySource = true, anyDestination = true;
    int pid = -1;
    int minLength = -1, maxLength = -1; // bytes of the decoded data (frame or info field)
    QByteArray leading;                 // the decoded data starts with these bytes
};

struct Description {
    QString file;      // where it was read from
    QString name;      // file name without ".json"
    QString satellite; // the satellite's name, as the capture folders and --satellite give it
    QString note;
    MatchRule match;
    QString start; // first section (binary layouts)
    std::vector<Section> sections;
    std::optional<TextRecords> records;

    const Section* FindSection(const QString& sectionName) const;
    // Every column a decoded frame may fill, in description order.
    QStringList Columns() const;
    // Works out once what decoding needs on every frame: element names, section links,
    // the fields that select sections, the columns. Called by the reader.
    void Prepare();
    QStringList columns; // Columns(), made by Prepare()
};

} // namespace telmora
