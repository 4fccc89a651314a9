/*
 * Turns plain socket readiness into Winsock-style events for the object that owns the socket, and
 * brings host-name lookups back from worker threads. RegisterSocket gives a handle an entry with a
 * mode; UpdateWatch translates that mode into read and write interest for the channel, and
 * HandleReadiness uses the same mode to translate readiness back into an event. ResolveHost starts
 * a detached worker, whose posted completion must match two tables before the owner hears of it.
 * All functions share one ModuleState, and a channel has to be installed before a socket can be
 * registered or a name resolved.
 */
#include "MSocketSupport.h"

#include "CSocket.h"
#include "NotificationChannel.h"
#include "SocketCalls.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace net::MSocketSupport {

namespace {

// What a registered socket can report, which decides what it is watched for
// and how its readiness reads.
enum class Mode {
    Idle,        // a stream socket neither listening nor connected: nothing
    Listening,   // readable: FD_ACCEPT
    // Left as soon as the socket turns writable, whether the connect worked or failed; SO_ERROR
    // then tells which.
    Connecting,  // writable: FD_CONNECT
    // Readable alone doesn't tell data from a close, so HandleReadiness peeks to decide.
    Stream,      // readable: FD_READ, FD_CLOSE
    Datagram,    // readable: FD_READ
};

// One registered handle. The owner is a plain pointer that this module doesn't keep alive, so an
// owner must unregister its socket before it goes away.
struct SocketEntry {
    CSocket* owner = nullptr;
    std::uint64_t serial = 0;  // tells a registration from a later one of the same handle
    Mode mode = Mode::Idle;
    // Kept apart from the mode because Connecting hides the socket's type; it decides which mode
    // follows a connect.
    bool datagram = false;
    // One-shot: set by WatchWrite and cleared just before the FD_WRITE it asked for is delivered.
    bool writeWanted = false;
    // Stays false when RegisterSocket fails after making the entry, so such an entry is never
    // passed to Watch or Unwatch.
    bool selected = false;  // handed to the channel
    // A reset that was already there at registration; reading it clears it
    // from the socket, so it is kept here for the first notification.
    long pendingCloseError = 0;
};

// What a worker hands back. With a nonzero error the other two fields are left at their defaults.
struct ResolveResult {
    long error = 0;
    std::uint32_t address = 0;  // network order
    std::string hostName;
};

// Whether an optional table exists is itself state. The socket table goes with its last entry, and
// the service isn't released while it is there; the two resolution tables are made and dropped
// together.
struct ModuleState {
    bool serviceStarted = false;
    long serviceUsers = 0;
    long maxDatagramSize = 0;
    bool socketWindow = false;
    std::optional<std::unordered_map<int, SocketEntry>> socketTable;
    std::optional<std::map<long, CSocket*>> resolveTable;
    // The owner's latest request, standing for the result buffer of that
    // request: a completion that is not the latest is dropped.
    std::optional<std::map<CSocket*, long>> hostBufferTable;
    // Counts up and is never reset, so a completion left over from dropped tables can't match a
    // later request.
    long lastRequest = 0;
    std::uint64_t lastSerial = 0;
    SocketError lastError;
    NotificationChannel* channel = nullptr;
};

// Never destroyed: a resolution worker still running at exit may touch it.
ModuleState& State()
{
    static ModuleState* state = new ModuleState;
    return *state;
}

// Guards the channel pointer for resolution workers, which post their
// completion from their own thread. The pointer changes only on the
// user-interface thread, which therefore reads it without the lock.
std::mutex& ChannelMutex()
{
    // Left undestroyed like the state, since a detached worker may still lock it while the program
    // exits.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Replaces the previous error as a whole. Success doesn't clear it, so the record means something
// only right after a failure.
void SetLastError(long number, std::string description, const char* source)
{
    State().lastError = SocketError{number, std::move(description), source};
}

// The pointer survives other handles coming and going, since an unordered_map doesn't move its
// elements, but not the erasing of this entry. Look it up again after running owner code.
SocketEntry* FindEntry(int socketHandle)
{
    auto& table = State().socketTable;
    if (!table)
        return nullptr;
    auto it = table->find(socketHandle);
    return it == table->end() ? nullptr : &it->second;
}

// Systems reuse handle numbers, so the serial tells registrations apart. If handle 12 was
// registered as serial 5, then closed and registered anew as serial 6, asking for 12 with 5 gives
// null.
SocketEntry* FindEntry(int socketHandle, std::uint64_t serial)
{
    SocketEntry* entry = FindEntry(socketHandle);
    return entry && entry->serial == serial ? entry : nullptr;
}

// Must follow every change of mode or writeWanted, because the channel learns of the change only
// here. A connecting socket asks for write alone, a stream with a write wanted for both.
void UpdateWatch(int socketHandle, SocketEntry& entry)
{
    NotificationChannel* channel = State().channel;
    if (!channel || !entry.selected)
        return;
    const bool read = entry.mode == Mode::Listening || entry.mode == Mode::Stream || entry.mode == Mode::Datagram;
    const bool write = entry.mode == Mode::Connecting || entry.writeWanted;
    channel->Watch(socketHandle, read, write);
}

// What calls::PeekStream gives for a socket never connected, and for one
// with nothing to read yet.
constexpr long kPeekNotConnected = -10057;
// Failures of the peek are negated Winsock numbers, so -peek gives back the number for the owner.
constexpr long kPeekNothingYet = -10035;

// Finds the starting mode from the socket itself, which may be fresh, listening or already
// connected. The listening test comes before the peek, because a listener has no connection and
// would pass for an idle socket.
void ClassifySocket(int socketHandle, int type, SocketEntry& entry)
{
    entry.datagram = type != SOCK_STREAM;
    if (entry.datagram) {
        entry.mode = Mode::Datagram;
        return;
    }
    int listening = 0;
    if (calls::GetOption(socketHandle, SOL_SOCKET, SO_ACCEPTCONN, listening) == 0 && listening) {
        entry.mode = Mode::Listening;
        return;
    }
    // A fresh socket says "not connected"; an accepted connection that was
    // reset or closed before it got here still has that to report.
    const long peek = calls::PeekStream(socketHandle);
    entry.mode = peek == kPeekNotConnected ? Mode::Idle : Mode::Stream;
    // A peek of -10054 makes the mode Stream and stores 10054. Data, an orderly close (0) and
    // -10035 store nothing, since a later peek finds them again.
    if (peek < 0 && peek != kPeekNotConnected && peek != kPeekNothingYet)
        entry.pendingCloseError = -peek;
}

// Every socket event reaches its owner through here. The owner's code runs inside the call and may
// close the socket, so a caller must not use its entry pointer afterwards without a new lookup by
// serial.
void Deliver(CSocket* owner, int event, long error)
{
    if (!owner)
        return;
    try {
        owner->PostSocketEvent(event, error);
    } catch (...) {
        // A failure while handling a notification ends that notification.
    }
}

// No window is made: the flag only records that there is a channel to deliver through, so it fails
// just when none is installed.
bool CreateSocketWindow()
{
    ModuleState& state = State();
    if (!state.channel)
        return false;
    state.socketWindow = true;
    return true;
}

// Cannot fail, so unregistering the last socket reports true as well.
bool DestroySocketWindow()
{
    State().socketWindow = false;
    return true;
}

// Tests resolveTable alone: with no request pending, whatever hostBufferTable still holds has no
// use.
void DropResolveTablesWhenEmpty()
{
    ModuleState& state = State();
    if (state.resolveTable && state.resolveTable->empty()) {
        state.resolveTable.reset();
        state.hostBufferTable.reset();
    }
}

// Works on its own copy of the name. "Foo.INVALID." becomes "foo.invalid" and matches;
// "notinvalid" doesn't, because the suffix includes the dot.
bool IsReservedInvalidName(std::string name)
{
    // Names under "invalid" never resolve, without asking any server.
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view suffix = ".invalid";
    return name == "invalid" || (name.size() > suffix.size() && name.ends_with(suffix));
}

// Blocks until the resolver answers, which is why it runs on a worker thread. It uses only the
// first address found.
ResolveResult ResolveNow(const std::string& hostName)
{
    ResolveResult result;
    if (IsReservedInvalidName(hostName)) {
        result.error = 11001;
        return result;
    }
    addrinfo hints{};
    // Asking for IPv4 alone makes the cast to sockaddr_in below valid and lets the address fit in
    // 32 bits.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        // errno goes along because a resolver result may only say that the real error is there.
        // Success with an empty list counts as a name without data, 11004.
        result.error = rc != 0 ? ErrorFromResolver(rc, errno) : 11004;
        return result;
    }
    // Address and name are copied out before freeaddrinfo releases the list that holds them.
    result.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    result.hostName = found->ai_canonname ? found->ai_canonname : hostName;
    ::freeaddrinfo(found);
    return result;
}

// Runs from the channel's queue on the user-interface thread. If one owner made requests 1 and 2,
// hostBufferTable holds 2: completion 1 only leaves resolveTable, completion 2 is delivered, in
// whichever order they arrive. A request that was cancelled is no longer in resolveTable and ends
// at once.
void HandleResolveCompletion(long request, const ResolveResult& result)
{
    ModuleState& state = State();
    if (!state.resolveTable)
        return;
    auto it = state.resolveTable->find(request);
    if (it == state.resolveTable->end())
        return;
    CSocket* owner = it->second;
    // Erased even if outdated, or the table would never become empty and be dropped.
    state.resolveTable->erase(it);
    bool latest = false;
    if (state.hostBufferTable) {
        auto buffer = state.hostBufferTable->find(owner);
        if (buffer != state.hostBufferTable->end() && buffer->second == request) {
            state.hostBufferTable->erase(buffer);
            latest = true;
        }
    }
    // The tables are tidied before the owner hears of it, so that a new
    // resolution started from its handler is kept.
    DropResolveTablesWhenEmpty();
    if (!latest)
        return;
    // A failure reaches the owner with request 0 and no address or name, whichever request it was.
    try {
        if (result.error != 0)
            owner->PostGetHostEvent(0, 0, std::string(), result.error);
        else
            owner->PostGetHostEvent(request, result.address, result.hostName, 0);
    } catch (...) {
        // Dropped like any failure while handling a notification.
    }
}

} // namespace

// A failed start throws before the user is counted, so a caller that gets the exception must not
// call FinalizeWinsockService for it.
long InitWinsockService()
{
    ModuleState& state = State();
    if (state.serviceStarted) {
        ++state.serviceUsers;
        return state.maxDatagramSize;
    }
    if (const long error = calls::StartService()) {
        SetLastError(error, GetErrorDescription(error), "MSocketSupport.InitWinsockService");
        throw SocketException(State().lastError);
    }
    ++state.serviceUsers;
    state.serviceStarted = true;
    state.maxDatagramSize = kMaxDatagramSize;
    return state.maxDatagramSize;
}

// The count stops at zero. With two users the first call leaves 1 and keeps the service; the
// second leaves 0 and releases it, provided the sockets were unregistered before.
void FinalizeWinsockService()
{
    ModuleState& state = State();
    if (state.serviceUsers > 0)
        --state.serviceUsers;
    // Counting users keeps the service for an object that outlives the one
    // that started it.
    if (state.serviceUsers == 0 && !state.socketTable && state.serviceStarted) {
        state.serviceStarted = false;
        calls::FinishService();
    }
}

// A handle already in the table gets a fresh entry with a new serial, so a write notification
// still queued for the earlier registration is dropped.
bool RegisterSocket(int socketHandle, CSocket* owner)
{
    ModuleState& state = State();
    if (socketHandle < 0) {
        SetLastError(10038, GetErrorDescription(10038), "MSocketSupport.RegisterSocket");
        return false;
    }
    // The error text is written out here because the table has a different one for 10004.
    if (!state.socketWindow && !CreateSocketWindow()) {
        SetLastError(10004, "The operation was canceled.", "MSocketSupport.RegisterSocket");
        return false;
    }
    if (!state.socketTable)
        state.socketTable.emplace();
    SocketEntry& entry = (*state.socketTable)[socketHandle];
    // Fields not given here return to their defaults, which clears the mode, wanted write and
    // stored error of an earlier registration.
    entry = SocketEntry{owner, ++state.lastSerial};

    int type = 0;
    if (calls::GetOption(socketHandle, SOL_SOCKET, SO_TYPE, type) != 0) {
        // Read at once, before another system call can replace it.
        const long error = calls::LastError();
        SetLastError(error, GetErrorDescription(error), "MSocketSupport.RegisterSocket");
        return false;
    }
    ClassifySocket(socketHandle, type, entry);
    // Has to be set before UpdateWatch, which skips an entry that isn't selected.
    entry.selected = true;
    UpdateWatch(socketHandle, entry);
    return true;
}

bool UnregisterSocket(int socketHandle)
{
    ModuleState& state = State();
    if (!state.socketTable || socketHandle == -1)
        return false;
    auto it = state.socketTable->find(socketHandle);
    if (it == state.socketTable->end())
        return false;
    if (it->second.selected && state.channel)
        state.channel->Unwatch(socketHandle);
    state.socketTable->erase(it);
    if (!state.socketTable->empty())
        return true;
    // The empty table is dropped too, since FinalizeWinsockService takes its mere existence as a
    // sign of sockets in use.
    state.socketTable.reset();
    return DestroySocketWindow();
}

// Needs the service started and a channel installed. The owner is stored as a plain pointer, so it
// must cancel its resolutions before it is destroyed.
long ResolveHost(const std::string& hostName, CSocket* owner)
{
    ModuleState& state = State();
    if (!state.serviceStarted) {
        SetLastError(10093, GetErrorDescription(10093), "MSocketSupport.ResolveHost");
        return 0;
    }
    if (!state.channel) {
        SetLastError(10004, "The operation was canceled.", "MSocketSupport.ResolveHost");
        return 0;
    }
    // Made as a pair: CancelResolutions tests one table and then uses both.
    if (!state.resolveTable) {
        state.hostBufferTable.emplace();
        state.resolveTable.emplace();
    }
    // The first request is number 1, which leaves 0 free to mean failure.
    const long request = ++state.lastRequest;
    (*state.hostBufferTable)[owner] = request;

    try {
        // The worker gets copies and no owner pointer, so the owner may go away during the lookup.
        // It holds the lock until Post returns, so the channel can't be replaced meanwhile.
        // Entering the request in resolveTable after the start is early enough: the completion has
        // to wait until this same thread runs the channel's queue.
        std::thread([request, hostName] {
            ResolveResult result = ResolveNow(hostName);
            std::lock_guard lock(ChannelMutex());
            if (NotificationChannel* channel = State().channel)
                channel->Post([request, result = std::move(result)] { HandleResolveCompletion(request, result); });
        }).detach();
    } catch (const std::system_error& error) {
        // Without a thread no completion would come to remove this entry, so it is taken back
        // here.
        state.hostBufferTable->erase(owner);
        DropResolveTablesWhenEmpty();
        const long number = ErrorFromErrno(error.code().value());
        SetLastError(number, GetErrorDescription(number), "MSocketSupport.ResolveHost");
        return 0;
    }
    (*state.resolveTable)[request] = owner;
    return request;
}

// Lookups already running aren't stopped; they finish, and their completions find no entry.
void CancelResolutions(CSocket* owner)
{
    ModuleState& state = State();
    if (!state.resolveTable)
        return;
    state.hostBufferTable->erase(owner);
    std::erase_if(*state.resolveTable, [owner](const auto& item) { return item.second == owner; });
    DropResolveTablesWhenEmpty();
}

// The table is built on the first call and only read after that.
std::string GetErrorDescription(long errorCode)
{
    static const std::unordered_map<long, const char*> texts = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10064, "Host is down."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {10101, "Graceful shutdown in progress."},
        {10107, "System call failure."},
        {10109, "Class type not found."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
    };
    auto it = texts.find(errorCode);
    return it == texts.end() ? "Unknown error." : it->second;
}

// Several errno values may share one number: EMFILE and ENFILE both give 10024. Zero isn't treated
// as success but falls to the default, so call this only after a failure.
long ErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case EINTR: return 10004;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, a second label would be a duplicate case and not
    // compile.
    case EWOULDBLOCK: return 10035;
#endif
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK:
    case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
#ifdef ESOCKTNOSUPPORT
    case ESOCKTNOSUPPORT: return 10044;
#endif
    case EOPNOTSUPP: return 10045;
#ifdef EPFNOSUPPORT
    case EPFNOSUPPORT: return 10046;
#endif
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
    case EPIPE: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
#ifdef EHOSTDOWN
    case EHOSTDOWN: return 10064;
#endif
    case EHOSTUNREACH: return 10065;
    default: return 10107;
    }
}

// Left to the platform's socket calls, since resolver result codes differ between systems.
long ErrorFromResolver(int resolverResult, int errnoValue)
{
    return calls::ResolverError(resolverResult, errnoValue);
}

// A std::string must not be built from a null pointer, so null becomes an empty string.
std::string StringFromPointer(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The upper half wraps to negative: 40000 becomes 40000 - 65536 = -25536, and 65535 becomes -1.
std::int16_t UnsignedToInteger(long value)
{
    if (value < 0 || value > 65535)
        throw SocketException(6, "Overflow", "MSocketSupport.UnsignedToInteger");
    return static_cast<std::int16_t>(value > 32767 ? value - 65536 : value);
}

// Undoes UnsignedToInteger: -25536 gives 40000 again, while 0 to 32767 stay as they are.
long IntegerToUnsigned(std::int16_t value)
{
    return value < 0 ? value + 65536L : value;
}

// The result is never negative: 0x00020001 gives 1, and -1 gives 65535.
long LoWord(std::int32_t value)
{
    return static_cast<long>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

// Made unsigned before the shift so that no sign bits move in: -1 gives 65535, and 0x00020001
// gives 2.
long HiWord(std::int32_t value)
{
    return static_cast<long>(static_cast<std::uint32_t>(value) >> 16);
}

// Refers to the shared record, which the next failure overwrites; copy it to keep it.
const SocketError& LastError()
{
    return State().lastError;
}

// The old channel lets go of the sockets while it is still installed, then the pointer changes,
// then the new channel is told. With nullptr the entries stay in the table with their modes, ready
// for a later channel.
void SetNotificationChannel(NotificationChannel* channel)
{
    ModuleState& state = State();
    if (state.channel == channel)
        return;
    if (state.channel && state.socketTable) {
        for (auto& [handle, entry] : *state.socketTable)
            if (entry.selected)
                state.channel->Unwatch(handle);
    }
    {
        // Waits for a worker that is inside Post. After this block no worker can reach the old
        // channel, so it may be destroyed.
        std::lock_guard lock(ChannelMutex());
        state.channel = channel;
    }
    // Completions of lookups still running can no longer be delivered.
    state.resolveTable.reset();
    // Owners with a pending request aren't told that it was dropped.
    state.hostBufferTable.reset();
    // With a channel but no sockets this is false, and the next RegisterSocket sets it.
    state.socketWindow = channel && state.socketTable;
    if (channel && state.socketTable) {
        for (auto& [handle, entry] : *state.socketTable)
            UpdateWatch(handle, entry);
    }
}

// One call delivers either a connect alone, or at most an FD_WRITE followed by one event for the
// readable side.
void HandleReadiness(int socketHandle, bool readable, bool writable)
{
    SocketEntry* entry = FindEntry(socketHandle);
    if (!entry)
        return;
    const std::uint64_t serial = entry->serial;
    CSocket* owner = entry->owner;

    if (writable && entry->mode == Mode::Connecting) {
        // The mode moves on before the owner is called, so its handler finds the socket already
        // watched for reading. Readability reported along with the connect comes again on the next
        // turn.
        entry->mode = entry->datagram ? Mode::Datagram : Mode::Stream;
        UpdateWatch(socketHandle, *entry);
        // SO_ERROR holds the outcome of a non-blocking connect: 0 means connected, anything else
        // is why it failed.
        int error = 0;
        const long number = calls::GetOption(socketHandle, SOL_SOCKET, SO_ERROR, error) != 0
                                ? calls::LastError()
                                : calls::ErrorNumber(error);
        Deliver(owner, kFdConnect, number);
        return;
    }
    if (writable && entry->writeWanted) {
        // Cleared before the call, so that a handler whose next send falls short can ask again
        // through WatchWrite.
        entry->writeWanted = false;
        UpdateWatch(socketHandle, *entry);
        Deliver(owner, kFdWrite, 0);
        // The handler may have closed this socket, or even a new one may
        // have taken its handle.
        entry = FindEntry(socketHandle, serial);
        if (!entry)
            return;
    }
    if (!readable)
        return;
    // Read only after the FD_WRITE handler has run, so a mode it changed already counts.
    switch (entry->mode) {
    case Mode::Listening:
        Deliver(owner, kFdAccept, 0);
        break;
    case Mode::Datagram:
        Deliver(owner, kFdRead, 0);
        break;
    case Mode::Stream: {
        // A stored reset goes before the peek, which would no longer show it, and is cleared first
        // so that it is told once.
        if (const long error = entry->pendingCloseError) {
            entry->pendingCloseError = 0;
            Deliver(owner, kFdClose, error);
            break;
        }
        // Peeking leaves the data for the owner to read. A positive count gives FD_READ, 0 gives
        // FD_CLOSE without error, -10054 gives FD_CLOSE with 10054, and -10035 delivers nothing.
        const long peek = calls::PeekStream(socketHandle);
        if (peek > 0) {
            Deliver(owner, kFdRead, 0);
        } else if (peek == 0) {
            Deliver(owner, kFdClose, 0);
        } else if (peek == kPeekNotConnected) {
            // Goes quiet, or the channel would report the socket on every turn with nothing to
            // deliver.
            entry->mode = Mode::Idle;
            UpdateWatch(socketHandle, *entry);
        } else if (peek != kPeekNothingYet) {
            Deliver(owner, kFdClose, -peek);
        }
        break;
    }
    case Mode::Idle:
    case Mode::Connecting:
        break;
    }
}

// Like the other two Watch functions, ignores an unregistered handle silently, so registration has
// to come first.
void WatchAccept(int socketHandle)
{
    if (SocketEntry* entry = FindEntry(socketHandle)) {
        entry->mode = Mode::Listening;
        UpdateWatch(socketHandle, *entry);
    }
}

// Read interest is given up until the connect is decided.
void WatchConnect(int socketHandle)
{
    if (SocketEntry* entry = FindEntry(socketHandle)) {
        entry->mode = Mode::Connecting;
        UpdateWatch(socketHandle, *entry);
    }
}

// Leaves the mode alone, so reading goes on while room for the write is awaited.
void WatchWrite(int socketHandle)
{
    if (SocketEntry* entry = FindEntry(socketHandle)) {
        entry->writeWanted = true;
        UpdateWatch(socketHandle, *entry);
    }
}

// Goes through the queue, so the owner's handler doesn't run inside the caller.
void PostWriteNotification(int socketHandle)
{
    ModuleState& state = State();
    SocketEntry* entry = FindEntry(socketHandle);
    if (!entry || !state.channel)
        return;
    // The queued call takes the serial, not the entry pointer: by the time it runs, the entry may
    // be erased or the handle registered again.
    const std::uint64_t serial = entry->serial;
    state.channel->Post([socketHandle, serial] {
        if (SocketEntry* target = FindEntry(socketHandle, serial))
            Deliver(target->owner, kFdWrite, 0);
    });
}

bool ServiceStarted()
{
    return State().serviceStarted;
}

// Turns false when the channel is removed, even with sockets still registered.
bool SocketWindowExists()
{
    return State().socketWindow;
}

// True exactly while some handle has an entry, that of a failed registration included.
bool SocketTableExists()
{
    return State().socketTable.has_value();
}

// True while a lookup is pending, even one that a newer request has outdated.
bool ResolveTableExists()
{
    return State().resolveTable.has_value();
}

bool HostBufferTableExists()
{
    return State().hostBufferTable.has_value();
}

} // namespace net::MSocketSupport
