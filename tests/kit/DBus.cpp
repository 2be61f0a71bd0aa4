/*
 * Turns a DBusCall into a libdbus message, sends it over a private connection and unpacks the
 * answer into DBusValue trees. The builder methods of DBusCall only store arguments;
 * DBusClient::Call encodes them in order, blocks for the reply and hands it to ReadAll, which
 * reads each argument through ReadValue and ReadBasic. ReceiveCall goes the other way: it takes
 * messages off the same connection's queue, answers method calls and returns the strings of the
 * one it waits for. Small owning structs release libdbus errors and messages on each way out,
 * exceptions included.
 */
#include "DBus.h"

#include <algorithm>
#include <dbus/dbus.h>
#include <sstream>

namespace kit {

namespace {

    using Clock = std::chrono::steady_clock;

    // libdbus's error, freed whatever happens.
    struct ErrorBox {
        ::DBusError e;
        // libdbus requires an error to be initialised before it is passed to a call or freed. The
        // leading :: on the member's type picks libdbus's struct, because kit has an exception
        // class of the same name.
        ErrorBox() { dbus_error_init(&e); }
        ~ErrorBox() { dbus_error_free(&e); }
        bool IsSet() const { return dbus_error_is_set(&e); }
        // The exception copies name and message into its own strings, so it stays valid after the
        // destructor has freed the libdbus error during unwinding. A null name becomes "?".
        [[noreturn]] void Throw() const
        {
            throw DBusError(e.name ? e.name : "?", e.message ? e.message : "");
        }
    };

    // Owns one reference to a message and drops it at the end of the scope. Null is allowed, since
    // libdbus returns it when an allocation or a call fails.
    struct MessageRef {
        DBusMessage* m;
        explicit MessageRef(DBusMessage* message)
            : m(message)
        {
        }
        ~MessageRef()
        {
            if (m)
                dbus_message_unref(m);
        }
        // A copy would drop the same reference twice.
        MessageRef(const MessageRef&) = delete;
        MessageRef& operator=(const MessageRef&) = delete;
    };

    DBusValue ReadValue(DBusMessageIter* it);

    // Reads the value under the iterator without moving it on; the caller advances. Integers of
    // each width land in number as Kind::Int, and object paths and signatures are treated as
    // strings. Anything that is not a basic type, the end of the arguments included, comes back as
    // Kind::None.
    DBusValue ReadBasic(DBusMessageIter* it)
    {
        DBusValue v;
        DBusBasicValue b {};
        const int type = dbus_message_iter_get_arg_type(it);
        if (!dbus_type_is_basic(type))
            return v;
        dbus_message_iter_get_basic(it, &b);
        switch (type) {
        case DBUS_TYPE_BOOLEAN:
            v.kind = DBusValue::Kind::Bool;
            v.flag = b.bool_val;
            break;
        case DBUS_TYPE_BYTE:
            v.kind = DBusValue::Kind::Int;
            v.number = b.byt;
            break;
        case DBUS_TYPE_INT16:
            v.kind = DBusValue::Kind::Int;
            v.number = b.i16;
            break;
        case DBUS_TYPE_UINT16:
            v.kind = DBusValue::Kind::Int;
            v.number = b.u16;
            break;
        case DBUS_TYPE_INT32:
            v.kind = DBusValue::Kind::Int;
            v.number = b.i32;
            break;
        case DBUS_TYPE_UINT32:
            v.kind = DBusValue::Kind::Int;
            v.number = b.u32;
            break;
        case DBUS_TYPE_INT64:
            v.kind = DBusValue::Kind::Int;
            v.number = b.i64;
            break;
        case DBUS_TYPE_UINT64:
            v.kind = DBusValue::Kind::Int;
            // An unsigned value above the signed 64-bit maximum wraps to a negative number: 2^64 -
            // 1 reads as -1.
            v.number = static_cast<long long>(b.u64);
            break;
        case DBUS_TYPE_DOUBLE:
            v.kind = DBusValue::Kind::Double;
            v.real = b.dbl;
            break;
        case DBUS_TYPE_STRING:
        case DBUS_TYPE_OBJECT_PATH:
        case DBUS_TYPE_SIGNATURE:
            v.kind = DBusValue::Kind::String;
            v.text = b.str ? b.str : "";
            break;
        default:
            break;
        }
        return v;
    }

    // Recursive over containers. A struct has no branch of its own and ends in ReadBasic as
    // Kind::None.
    DBusValue ReadValue(DBusMessageIter* it)
    {
        const int type = dbus_message_iter_get_arg_type(it);
        // Variants are unwrapped and leave no trace in the result, so a variant holding an int32
        // reads just like a plain int32.
        if (type == DBUS_TYPE_VARIANT) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(it, &inner);
            return ReadValue(&inner);
        }
        // On the wire a dictionary is an array of entries, so this test has to come before the one
        // for plain arrays. The element type comes from the signature, so an empty dictionary is
        // still a Dict and not a List.
        if (type == DBUS_TYPE_ARRAY
            && dbus_message_iter_get_element_type(it) == DBUS_TYPE_DICT_ENTRY) {
            DBusValue v;
            v.kind = DBusValue::Kind::Dict;
            DBusMessageIter entries;
            dbus_message_iter_recurse(it, &entries);
            while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
                DBusMessageIter entry;
                dbus_message_iter_recurse(&entries, &entry);
                const DBusValue key = ReadBasic(&entry);
                dbus_message_iter_next(&entry);
                // Entries with a key that is not a string are skipped. If a key occurs twice, the
                // later value replaces the earlier one.
                if (key.kind == DBusValue::Kind::String)
                    v.dict[key.text] = ReadValue(&entry);
                dbus_message_iter_next(&entries);
            }
            return v;
        }
        if (type == DBUS_TYPE_ARRAY) {
            DBusValue v;
            v.kind = DBusValue::Kind::List;
            DBusMessageIter items;
            dbus_message_iter_recurse(it, &items);
            // The iterator reports DBUS_TYPE_INVALID past the last element, so an empty array
            // gives a List without items.
            while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID) {
                v.items.push_back(ReadValue(&items));
                dbus_message_iter_next(&items);
            }
            return v;
        }
        return ReadBasic(it);
    }

    std::vector<DBusValue> ReadAll(DBusMessage* m)
    {
        std::vector<DBusValue> out;
        DBusMessageIter it;
        // False means the message has no arguments, and the result is empty. Otherwise the
        // iterator already stands on the first one, which is why the loop reads before it
        // advances.
        if (!dbus_message_iter_init(m, &it))
            return out;
        do
            out.push_back(ReadValue(&it));
        while (dbus_message_iter_next(&it));
        return out;
    }

} // namespace

// Only Kind::Int counts as a number: a boolean or a double under this key throws just as a missing
// key does.
long long DBusValue::Number(const std::string& key) const
{
    const auto it = dict.find(key);
    if (it == dict.end() || it->second.kind != Kind::Int)
        throw std::runtime_error("the reply has no number '" + key + "'");
    return it->second.number;
}

// describe_ is built from the members, because the parameters of the same meaning have been moved
// from by then. It relies on being declared after them in the class, as members are initialised in
// order of declaration.
DBusCall::DBusCall(
    std::string destination, std::string path, std::string interface, std::string method)
    : destination_(std::move(destination))
    , path_(std::move(path))
    , interface_(std::move(interface))
    , method_(std::move(method))
    , describe_(interface_ + "." + method_ + " on " + destination_ + " " + path_)
{
}

DBusCall& DBusCall::Bool(bool v)
{
    args_.push_back({ Arg::Kind::Bool, v, {}, {} });
    return *this;
}

// Signed and unsigned 32-bit values both fit the long long in Arg, so the casts back in
// DBusClient::Call lose nothing.
DBusCall& DBusCall::Int32(std::int32_t v)
{
    args_.push_back({ Arg::Kind::Int32, v, {}, {} });
    return *this;
}

DBusCall& DBusCall::Uint32(std::uint32_t v)
{
    args_.push_back({ Arg::Kind::Uint32, v, {}, {} });
    return *this;
}

DBusCall& DBusCall::String(const std::string& v)
{
    args_.push_back({ Arg::Kind::String, 0, v, {} });
    return *this;
}

DBusCall& DBusCall::Flags(const std::map<std::string, bool>& v)
{
    args_.push_back({ Arg::Kind::Flags, 0, {}, v });
    return *this;
}

// Only the number is stored here. The duplicate is made when DBusClient::Call appends it to the
// message, so the descriptor must stay open until then.
DBusCall& DBusCall::Fd(int fd)
{
    args_.push_back({ Arg::Kind::Fd, fd, {}, {} });
    return *this;
}

// Opens the connection, then registers it; the bus assigns the unique name in the second step, so
// it can only be read afterwards.
DBusClient::DBusClient(const std::string& address)
{
    ErrorBox error;
    connection_ = dbus_connection_open_private(address.c_str(), &error.e);
    if (!connection_)
        error.Throw();
    // Losing the bus must reach the test as an error, not end the whole test process from inside
    // libdbus.
    dbus_connection_set_exit_on_disconnect(connection_, false);
    if (!dbus_bus_register(connection_, &error.e)) {
        // The destructor does not run for a constructor that throws, so the connection is released
        // here. A private connection must be closed before its last reference is dropped.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
        error.Throw();
    }
    uniqueName_ = dbus_bus_get_unique_name(connection_);
}

DBusClient::~DBusClient()
{
    if (connection_) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

// Builds a fresh message from the stored arguments on each use, so the same DBusCall can be sent
// again. Calls from others that arrive during the wait stay in the connection's queue, where
// ReceiveCall finds them.
std::vector<DBusValue> DBusClient::Call(const DBusCall& call, std::chrono::milliseconds timeout)
{
    MessageRef m(dbus_message_new_method_call(call.destination_.c_str(), call.path_.c_str(),
        call.interface_.c_str(), call.method_.c_str()));
    if (!m.m)
        throw std::runtime_error("out of memory for " + call.Describe());
    DBusMessageIter it;
    dbus_message_iter_init_append(m.m, &it);
    for (const auto& a : call.args_) {
        bool ok = true;
        switch (a.kind) {
        case DBusCall::Arg::Kind::Bool: {
            const dbus_bool_t v = a.number != 0;
            ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &v);
            break;
        }
        case DBusCall::Arg::Kind::Int32: {
            const dbus_int32_t v = static_cast<dbus_int32_t>(a.number);
            ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v);
            break;
        }
        case DBusCall::Arg::Kind::Uint32: {
            const dbus_uint32_t v = static_cast<dbus_uint32_t>(a.number);
            ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v);
            break;
        }
        case DBusCall::Arg::Kind::String: {
            // For strings libdbus wants the address of the char pointer, not the pointer itself;
            // it copies the text.
            const char* v = a.text.c_str();
            ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &v);
            break;
        }
        case DBusCall::Arg::Kind::Fd: {
            const int v = static_cast<int>(a.number);
            ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_UNIX_FD, &v);
            break;
        }
        case DBusCall::Arg::Kind::Flags: {
            DBusMessageIter dict;
            // Each flag becomes an entry of string key and variant holding a boolean, opened from
            // the outside in and closed from the inside out. With no flags this still appends an
            // empty dictionary of the right type.
            ok = dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
            for (const auto& [key, value] : a.flags) {
                DBusMessageIter entry, variant;
                const char* k = key.c_str();
                const dbus_bool_t v = value;
                ok = ok
                    && dbus_message_iter_open_container(
                        &dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
                    && dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &k)
                    && dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant)
                    && dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &v)
                    && dbus_message_iter_close_container(&entry, &variant)
                    && dbus_message_iter_close_container(&dict, &entry);
            }
            ok = ok && dbus_message_iter_close_container(&it, &dict);
            break;
        }
        }
        if (!ok)
            throw std::runtime_error("cannot build " + call.Describe());
    }
    ErrorBox error;
    MessageRef reply(dbus_connection_send_with_reply_and_block(
        connection_, m.m, static_cast<int>(timeout.count()), &error.e));
    // libdbus turns an error reply or a timeout into a null reply with the error set. The call's
    // description is added to the message so that a failing test names the method.
    if (!reply.m) {
        if (error.IsSet())
            throw DBusError(error.e.name ? error.e.name : "?",
                std::string(error.e.message ? error.e.message : "") + " (" + call.Describe() + ")");
        throw DBusError("?", "no reply to " + call.Describe());
    }
    return ReadAll(reply.m);
}

// A failed query counts as no owner, so a caller polling for a name just tries again.
bool DBusClient::HasOwner(const std::string& name)
{
    ErrorBox error;
    const bool has = dbus_bus_name_has_owner(connection_, name.c_str(), &error.e);
    return has && !error.IsSet();
}

// Messages already queued are looked at before the deadline, so a call that came in earlier is
// found even with a timeout of zero. The first match returns at once and leaves later messages
// queued for the next ReceiveCall.
std::vector<std::string> DBusClient::ReceiveCall(
    const std::string& interface, const std::string& member, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    for (;;) {
        while (DBusMessage* raw = dbus_connection_pop_message(connection_)) {
            MessageRef m(raw);
            if (dbus_message_get_type(m.m) != DBUS_MESSAGE_TYPE_METHOD_CALL)
                continue;
            // Each method call that expects a reply is answered, wanted or not, so that its sender
            // does not sit out its own timeout.
            const bool wanted = dbus_message_is_method_call(m.m, interface.c_str(), member.c_str());
            MessageRef answer(wanted
                    ? dbus_message_new_method_return(m.m)
                    : dbus_message_new_error(m.m, DBUS_ERROR_UNKNOWN_METHOD, "not expected"));
            if (answer.m && !dbus_message_get_no_reply(m.m))
                dbus_connection_send(connection_, answer.m, nullptr);
            // Sending only queues the answer. The flush writes it out now, since this function may
            // return and nothing else may use the connection for a while.
            dbus_connection_flush(connection_);
            if (!wanted)
                continue;
            std::vector<std::string> strings;
            for (const auto& v : ReadAll(m.m))
                if (v.kind == DBusValue::Kind::String)
                    strings.push_back(v.text);
            return strings;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("no call of " + interface + "." + member + " came within "
                + std::to_string(timeout.count()) + " ms");
        // Waits in slices of at most 100 ms: with 250 ms left the first wait is 100. False means
        // the connection is gone, so waiting on would be pointless.
        if (!dbus_connection_read_write(
                connection_, static_cast<int>(std::min<long long>(left.count(), 100))))
            throw std::runtime_error("the bus connection closed");
    }
}

} // namespace kit
