// SPDX-License-Identifier: MIT
#include "zkem_com_clock.h"

#include <memory>
#include <span>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

namespace attendance {

namespace {

// Converts `length` UTF-16 units, so `text` needs no terminator and the result carries none. The
// first call only measures the output and the second fills it; for L"abc" with length 3 both see
// size 3. A null pointer, a length of zero or less, or a failed measurement gives an empty string.
std::string ToUtf8(const wchar_t* text, int length) {
  if (text == nullptr || length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), size, nullptr, nullptr);
  return converted;
}

// Uses the BSTR's stored length rather than scanning for a terminator, so embedded zero characters
// are converted too.
std::string ToUtf8(BSTR text) {
  return text == nullptr ? std::string() : ToUtf8(text, static_cast<int>(SysStringLen(text)));
}

// A BSTR from UTF-8; throws when out of memory.
BSTR ToBstr(const std::string& text) {
  // An empty string skips the measuring call, which would otherwise be given a zero-length input.
  const int size =
      text.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // Passing a null source gives an uninitialised buffer of `size` characters plus a terminator,
  // which the second conversion fills. An empty input therefore still yields a non-null,
  // zero-length BSTR.
  BSTR converted = SysAllocStringLen(nullptr, static_cast<UINT>(size));
  if (converted == nullptr) throw DeviceError("out of memory");
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted, size);
  return converted;
}

// The system's own text for an HRESULT, as the platform would show it.
std::string SystemMessage(HRESULT result) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW stores a LocalAlloc pointer into `buffer`,
  // which is why its address is cast to the buffer type. That pointer must be released with
  // LocalFree.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = ToUtf8(buffer, static_cast<int>(length));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // No system text leaves only the code, padded to eight hex digits; 0x1 prints as "COM error
  // 0x00000001".
  if (text.empty()) {
    char code[32];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
    text = std::string("COM error ") + code;
  }
  return text;
}

std::string OperationName(ClockOperation operation) {
  // Indexes the table by the enum's value. This depends on kDispatchNames listing the operations
  // in their own order, which the header's static_assert checks.
  const wchar_t* name = kDispatchNames[static_cast<std::size_t>(operation)].name;
  return ToUtf8(name, lstrlenW(name));
}

// An argument of `type`; the caller fills in its value.
VARIANT Typed(VARTYPE type) {
  // VariantInit leaves VT_EMPTY; the type is then overwritten without setting a value, so each
  // helper below must fill the matching member.
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = type;
  return argument;
}

VARIANT Int(int value) {
  VARIANT argument = Typed(VT_I4);
  V_I4(&argument) = value;
  return argument;
}

VARIANT Bool(bool value) {
  VARIANT argument = Typed(VT_BOOL);
  V_BOOL(&argument) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return argument;
}

// Borrows `text`: the caller still owns it.
VARIANT Text(BSTR text) {
  VARIANT argument = Typed(VT_BSTR);
  V_BSTR(&argument) = text;
  return argument;
}

// The component writes through `value` during Invoke, so the LONG must outlive the call.
VARIANT IntOut(LONG* value) {
  VARIANT argument = Typed(VT_BYREF | VT_I4);
  V_I4REF(&argument) = value;
  return argument;
}

// The component may free the BSTR in `*text` and store a new one there. The caller must free
// whatever `*text` holds afterwards.
VARIANT TextInOut(BSTR* text) {
  VARIANT argument = Typed(VT_BYREF | VT_BSTR);
  V_BSTRREF(&argument) = text;
  return argument;
}

// Owns a BSTR for the span of one call.
class BstrHolder {
 public:
  explicit BstrHolder(BSTR text) : text_(text) {}
  ~BstrHolder() { SysFreeString(text_); }
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  BSTR* address() { return &text_; }
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace

ZkemComClock::ZkemComClock() {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE: this thread had COM already (the user interface thread's OLE),
  // and still owes one uninitialise. RPC_E_CHANGED_MODE: COM is there in
  // another mode, which is fine for us and owes nothing.
  comInitialized_ = SUCCEEDED(initialized);
  if (FAILED(initialized) && initialized != RPC_E_CHANGED_MODE) throw DeviceError(SystemMessage(initialized));

  // Asks for IZKEM first. A component that does not expose that interface is asked again for plain
  // IDispatch, which this class needs anyway.
  void* created = nullptr;
  HRESULT result =
      CoCreateInstance(kClockClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, kClockInterfaceId, &created);
  if (result == E_NOINTERFACE) {
    result =
        CoCreateInstance(kClockClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, &created);
  }
  // A throwing constructor never reaches the destructor, so the COM initialisation is undone here.
  // A success with a null pointer is reported as E_POINTER.
  if (FAILED(result) || created == nullptr) {
    if (comInitialized_) CoUninitialize();
    throw DeviceError(SystemMessage(FAILED(result) ? result : E_POINTER));
  }
  // IZKEM is dual: its interface pointer is an IDispatch pointer.
  component_ = static_cast<IDispatch*>(created);
}

ZkemComClock::~ZkemComClock() {
  // Releases the component before CoUninitialize, so the object is gone before COM is shut down on
  // this thread.
  if (component_ != nullptr) component_->Release();
  if (comInitialized_) CoUninitialize();
}

DISPID ZkemComClock::dispatchId(ClockOperation operation) {
  const auto index = static_cast<std::size_t>(operation);
  // Each name is resolved on its first use only. A failed lookup throws without marking the name
  // known, so the next call tries again.
  if (!dispatchIdKnown_[index]) {
    // GetIDsOfNames takes a non-const name array, hence the const_cast on the table's literal.
    LPOLESTR name = const_cast<LPOLESTR>(kDispatchNames[index].name);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT result = component_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) throw DeviceError(OperationName(operation) + ": " + SystemMessage(result));
    dispatchIds_[index] = id;
    dispatchIdKnown_[index] = true;
  }
  return dispatchIds_[index];
}

VARIANT ZkemComClock::invoke(ClockOperation operation, std::span<const VARIANT> arguments) {
  // Invoke takes the arguments last one first.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS parameters{};
  // CloseLink passes no arguments, so rgvarg is null with cArgs at zero.
  parameters.rgvarg = reversed.empty() ? nullptr : reversed.data();
  parameters.cArgs = static_cast<UINT>(reversed.size());

  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT wrongArgument = 0;
  const HRESULT status = component_->Invoke(dispatchId(operation), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                            &parameters, &result, &exception, &wrongArgument);
  if (FAILED(status)) {
    std::string why = SystemMessage(status);
    // DISP_E_EXCEPTION means the component raised its own error, and its description is preferred
    // over the generic system text. Every EXCEPINFO string is freed whether used or not, since
    // SysFreeString accepts null.
    if (status == DISP_E_EXCEPTION && exception.bstrDescription != nullptr) why = ToUtf8(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&result);
    throw DeviceError(OperationName(operation) + ": " + why);
  }
  // The caller owns the result and must VariantClear it.
  return result;
}

bool ZkemComClock::invokeForBool(ClockOperation operation, std::span<const VARIANT> arguments) {
  VARIANT result = invoke(operation, arguments);
  // The component answers VARIANT_BOOL; take any value that converts.
  const HRESULT converted = VariantChangeType(&result, &result, 0, VT_BOOL);
  const bool value = SUCCEEDED(converted) && V_BOOL(&result) != VARIANT_FALSE;
  VariantClear(&result);
  return value;
}

bool ZkemComClock::WipeAdministrators(int machine) {
  VARIANT arguments[] = {Int(machine)};
  return invokeForBool(ClockOperation::WipeAdministrators, arguments);
}

bool ZkemComClock::RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) {
  VARIANT arguments[] = {Int(machine), Int(fingerNumber), Int(backupNumber), Int(machine2)};
  return invokeForBool(ClockOperation::RemoveFingerEntry, arguments);
}

bool ZkemComClock::LoadAttendanceLog(int machine) {
  VARIANT arguments[] = {Int(machine)};
  return invokeForBool(ClockOperation::LoadAttendanceLog, arguments);
}

bool ZkemComClock::SetDeviceFlag(int machine, bool flag) {
  VARIANT arguments[] = {Int(machine), Bool(flag)};
  return invokeForBool(ClockOperation::SetDeviceFlag, arguments);
}

bool ZkemComClock::ReadClock(int machine, ClockTime& time) {
  LONG year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  VARIANT arguments[] = {Int(machine),  IntOut(&year),   IntOut(&month), IntOut(&day),
                         IntOut(&hour), IntOut(&minute), IntOut(&second)};
  // On a false result `time` is left as it was; only success assigns all six fields.
  if (!invokeForBool(ClockOperation::ReadClock, arguments)) return false;
  time = ClockTime{static_cast<int>(year), static_cast<int>(month),  static_cast<int>(day),
                   static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)};
  return true;
}

bool ZkemComClock::readText(ClockOperation operation, int machine, std::string& text) {
  // In/out: the component sees the caller's text and may leave it.
  BstrHolder held(ToBstr(text));
  VARIANT arguments[] = {Int(machine), TextInOut(held.address())};
  const bool result = invokeForBool(operation, arguments);
  // Reads whatever BSTR the component left in the holder, even when the result is false. The
  // holder frees that BSTR, not necessarily the original, on return.
  text = ToUtf8(held.get());
  return result;
}

bool ZkemComClock::ReadSerialText(int machine, std::string& text) {
  // Starts from an empty input and assigns the caller's `text` only on success.
  std::string read;
  if (!readText(ClockOperation::ReadSerialText, machine, read)) return false;
  text = read;
  return true;
}

bool ZkemComClock::ReadVersionText(int machine, std::string& text) {
  // Unlike ReadSerialText, this sends the caller's text as input and overwrites it even when the
  // result is false.
  return readText(ClockOperation::ReadVersionText, machine, text);
}

bool ZkemComClock::WipeAttendanceLog(int machine) {
  VARIANT arguments[] = {Int(machine)};
  return invokeForBool(ClockOperation::WipeAttendanceLog, arguments);
}

bool ZkemComClock::OpenSerialLink(int comPort, int machine, int baudRate) {
  VARIANT arguments[] = {Int(comPort), Int(machine), Int(baudRate)};
  return invokeForBool(ClockOperation::OpenSerialLink, arguments);
}

bool ZkemComClock::OpenNetworkLink(const std::string& address, int port) {
  // The holder keeps the BSTR alive until after Invoke returns, then frees it.
  BstrHolder held(ToBstr(address));
  VARIANT arguments[] = {Text(held.get()), Int(port)};
  return invokeForBool(ClockOperation::OpenNetworkLink, arguments);
}

void ZkemComClock::CloseLink() {
  // There is no result to report, so the VARIANT is only cleared. A COM failure still throws from
  // invoke.
  VARIANT result = invoke(ClockOperation::CloseLink, {});
  VariantClear(&result);
}

bool ZkemComClock::ApplyChanges(int machine) {
  VARIANT arguments[] = {Int(machine)};
  return invokeForBool(ClockOperation::ApplyChanges, arguments);
}

bool ZkemComClock::WriteClock(int machine, const ClockTime& time) {
  VARIANT arguments[] = {Int(machine),   Int(time.year),   Int(time.month), Int(time.day),
                         Int(time.hour), Int(time.minute), Int(time.second)};
  return invokeForBool(ClockOperation::WriteClock, arguments);
}

bool ZkemComClock::WipeManagementLog(int machine) {
  VARIANT arguments[] = {Int(machine)};
  return invokeForBool(ClockOperation::WipeManagementLog, arguments);
}

bool ZkemComClock::NextAttendanceRecord(int machine, int& enrollNumber, ClockTime& time) {
  // Enroll number, two integers we do not use, the time, two more unused.
  LONG enroll = 0, unused1 = 0, unused2 = 0, unused3 = 0, unused4 = 0;
  LONG year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  VARIANT arguments[] = {Int(machine),    IntOut(&enroll), IntOut(&unused1), IntOut(&unused2),
                         IntOut(&year),   IntOut(&month),  IntOut(&day),     IntOut(&hour),
                         IntOut(&minute), IntOut(&second), IntOut(&unused3), IntOut(&unused4)};
  // On false, `enrollNumber` and `time` keep their previous values.
  if (!invokeForBool(ClockOperation::NextAttendanceRecord, arguments)) return false;
  enrollNumber = static_cast<int>(enroll);
  time = ClockTime{static_cast<int>(year), static_cast<int>(month),  static_cast<int>(day),
                   static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)};
  return true;
}

// Any DeviceError from creating the component propagates to the caller.
std::unique_ptr<TCZKEM> CreateTimeClock() { return std::make_unique<ZkemComClock>(); }

}  // namespace attendance
