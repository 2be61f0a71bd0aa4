#pragma once

// A blocking D-Bus client for the little the desktop tests say to a compositor: method calls
// with plain arguments (numbers, strings, a dictionary of flags, a file descriptor) and their
// replies, and the one kind of call a compositor's script makes back to us. libdbus underneath,
// on a private connection of its own, so nothing is shared between tests or threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct DBusConnection;

namespace kit {

// One value of a reply: a number, a flag, a string or object path, a dictionary of such (a{sv})
// or a list of them.
struct DBusValue {
    enum class Kind { None, Bool, Int, Double, String, Dict, List };
    Kind kind = Kind::None;
    bool flag = false;
    long long number = 0;
    double real = 0;
    std::string text;
    std::map<std::string, DBusValue> dict;
    std::vector<DBusValue> items;

    // The dictionary entry as a number; throws if it is missing or not a number.
    long long Number(const std::string& key) const;
};

// A method call, its arguments appended in order.
class DBusCall {
public:
    DBusCall(std::string destination, std::string path, std::string interface, std::string method);

    DBusCall& Bool(bool v);
    DBusCall& Int32(std::int32_t v);
    DBusCall& Uint32(std::uint32_t v);
    DBusCall& String(const std::string& v);
    DBusCall& Flags(const std::map<std::string, bool>& v); // a{sv}, every value a boolean
    DBusCall& Fd(int fd); // the descriptor is duplicated for the message; the caller keeps its own

    const std::string& Describe() const { return describe_; }

private:
    friend class DBusClient;
    struct Arg {
        enum class Kind { Bool, Int32, Uint32, String, Flags, Fd } kind;
        long long number = 0;
        std::string text;
        std::map<std::string, bool> flags;
    };
    std::string destination_, path_, interface_, method_, describe_;
    std::vector<Arg> args_;
};

class DBusError : public std::runtime_error {
public:
    DBusError(const std::string& name, const std::string& message)
        : std::runtime_error(name + ": " + message)
        , name_(name)
    {
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

class DBusClient {
public:
    // Connects to the bus at address ("unix:path=...") and registers; throws if it cannot.
    explicit DBusClient(const std::string& address);
    ~DBusClient();
    DBusClient(const DBusClient&) = delete;
    DBusClient& operator=(const DBusClient&) = delete;

    // Our name on the bus (":1.7"), for a script that calls us back.
    const std::string& UniqueName() const { return uniqueName_; }

    // Sends the call and waits up to timeout for the reply's values; throws DBusError for an
    // error reply, a timeout included.
    std::vector<DBusValue> Call(
        const DBusCall& call, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether some connection owns the name now.
    bool HasOwner(const std::string& name);

    // Waits for a method call to us with this interface and member, answers it with an empty
    // reply and returns its string arguments; throws if none comes within timeout. Other calls
    // to us get an error reply; signals are dropped.
    std::vector<std::string> ReceiveCall(
        const std::string& interface, const std::string& member, std::chrono::milliseconds timeout);

private:
    DBusConnection* connection_ = nullptr;
    std::string uniqueName_;
};

} // namespace kit
