#pragma once
// Writes and reads values in the servers' wire encoding: the Qt 4 variant
// layout (type number, null flag, payload); writes the types the messages
// carry, reads every Qt 4 core type, with every length checked against the
// input.

#include <QDataStream>
#include <QVariant>

namespace Remoting {

class ValueCodec
{
public:
    // Both directions pin this data-stream version; the later Qt 4 writer
    // version produces identical bytes for every type handled here.
    static constexpr QDataStream::Version WireVersion = QDataStream::Qt_4_4;

    // Nested lists and maps deeper than this are refused, so a hostile body
    // of nested list headers cannot exhaust the stack.
    static constexpr int MaxDepth = 64;

    // Registers the four message types with the variant type system (for
    // variants and queued signals); safe to call more than once.
    static void registerMessageTypes();

    // Lets a value type of a layer above travel as a user type under its
    // registered name, written and read by its own data-stream operators
    // (search results, for instance). Only types admitted here are decoded:
    // a server cannot make the client build arbitrary registered types.
    static void registerUserType(QMetaType type);

    // Appends one value with its type tag. A type the wire cannot carry is
    // written as an invalid value (and logged), so the frame stays readable.
    static void writeValue(QDataStream &out, const QVariant &value);
    static QByteArray encode(const QVariant &value);

    // Reads one value of at most limit bytes from in: every core type of
    // the Qt 4 variant (numbers 0 to 28 and the extended ones from 129 on),
    // the four message types and the admitted user types. Returns false
    // (value invalid) when the bytes do not form such a value; *consumed
    // gets the number of bytes taken either way. When the bytes were sound
    // up to a value of a type that cannot be read (a GUI type, an unknown
    // user type), *unknownType names it (its number or its name); for other
    // failures it is empty.
    static bool readValue(QDataStream &in, qint64 limit, QVariant *value,
                          qint64 *consumed = nullptr, QString *unknownType = nullptr);
    static bool decode(const QByteArray &bytes, QVariant *value, QString *unknownType = nullptr);
    // The same for a frame body the caller gives up: a byte array that makes
    // up most of the body (a page, a whole document) keeps the body's memory
    // instead of being copied out of it.
    static bool decodeBody(QByteArray &&body, QVariant *value, QString *unknownType = nullptr);
};

} // namespace Remoting
