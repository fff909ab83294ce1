// The processors a Windows process may use: its affinity mask (all a 32-bit
// process can see), or, for a 64-bit one, its default CPU sets or every active
// processor of every group.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/rtl/processors.h"

namespace {

// Windows 10's CPU set functions, looked up at run time: older systems (and the
// headers here) have none.
using TGetProcessDefaultCpuSets = BOOL(WINAPI*)(HANDLE, PULONG, ULONG, PULONG);
using TGetSystemCpuSetInformation = BOOL(WINAPI*)(void*, ULONG, PULONG, HANDLE, ULONG);
using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
// Windows 7's processor-group functions, looked up at run time too, so that the
// program loads on Vista, where every process has one group.
using TGetActiveProcessorGroupCount = WORD(WINAPI*)();
using TGetActiveProcessorCount = DWORD(WINAPI*)(WORD);
using TGetThreadGroupAffinity = BOOL(WINAPI*)(HANDLE, GROUP_AFFINITY*);
using TSetThreadGroupAffinity = BOOL(WINAPI*)(HANDLE, const GROUP_AFFINITY*, GROUP_AFFINITY*);

template <class TFunction>
TFunction Lookup(const wchar_t* Module, const char* Name) {
  HMODULE Handle = GetModuleHandleW(Module);
  return Handle ? reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(Handle, Name))) : nullptr;
}

// The processors of the process's default CPU sets, per group; empty when it has none.
std::vector<unsigned> DefaultCpuSetsPerGroup(std::size_t Groups) {
  const auto GetDefault = Lookup<TGetProcessDefaultCpuSets>(L"kernel32.dll", "GetProcessDefaultCpuSets");
  const auto GetInformation = Lookup<TGetSystemCpuSetInformation>(L"kernel32.dll", "GetSystemCpuSetInformation");
  if (!GetDefault || !GetInformation) return {};
  ULONG Required = 0;
  if (GetDefault(GetCurrentProcess(), nullptr, 0, &Required) || Required == 0) return {};
  std::vector<ULONG> Ids(Required);
  if (!GetDefault(GetCurrentProcess(), Ids.data(), Required, &Required)) return {};
  ULONG Length = 0;
  GetInformation(nullptr, 0, &Length, GetCurrentProcess(), 0);
  std::vector<unsigned char> Information(Length);
  if (Length == 0 || !GetInformation(Information.data(), Length, &Length, GetCurrentProcess(), 0)) return {};
  Information.resize(std::min<std::size_t>(Length, Information.size()));
  Ids.resize(std::min<std::size_t>(Required, Ids.size()));
  return CpuSetsPerGroup(Information, std::vector<std::uint32_t>(Ids.begin(), Ids.end()), Groups);
}

// Windows 11 and Server 2022 (build 20348) run a process's threads on every group.
bool ThreadsSpanGroups() {
  const auto GetVersion = Lookup<TRtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW Version{};
  Version.dwOSVersionInfoSize = sizeof Version;
  return GetVersion && GetVersion(&Version) == 0 && Version.dwMajorVersion >= 10 && Version.dwBuildNumber >= 20348;
}

// The group calls this system has; those it lacks stay empty.
TProcessorGroupCalls GroupCalls() {
  TProcessorGroupCalls Calls;
  Calls.MaskBits = sizeof(KAFFINITY) * 8;
  if (const auto GetGroupCount = Lookup<TGetActiveProcessorGroupCount>(L"kernel32.dll", "GetActiveProcessorGroupCount"))
    Calls.GroupCount = [GetGroupCount] { return static_cast<unsigned>(GetGroupCount()); };
  if (const auto GetCount = Lookup<TGetActiveProcessorCount>(L"kernel32.dll", "GetActiveProcessorCount"))
    Calls.ActiveCount = [GetCount](unsigned Group) {
      return static_cast<unsigned>(GetCount(static_cast<WORD>(Group)));
    };
  if (const auto GetAffinity = Lookup<TGetThreadGroupAffinity>(L"kernel32.dll", "GetThreadGroupAffinity"))
    Calls.ThreadGroup = [GetAffinity]() -> std::optional<unsigned> {
      GROUP_AFFINITY Affinity{};
      if (!GetAffinity(GetCurrentThread(), &Affinity)) return std::nullopt;
      return Affinity.Group;
    };
  if (const auto SetAffinity = Lookup<TSetThreadGroupAffinity>(L"kernel32.dll", "SetThreadGroupAffinity"))
    Calls.SetThreadGroup = [SetAffinity](unsigned Group, std::uint64_t Mask) {
      GROUP_AFFINITY Affinity{};
      Affinity.Group = static_cast<WORD>(Group);
      Affinity.Mask = static_cast<KAFFINITY>(Mask);
      return SetAffinity(GetCurrentThread(), &Affinity, nullptr) != FALSE;
    };
  return Calls;
}

}  // namespace

void JoinProcessorGroup(unsigned Group) { JoinProcessorGroupWith(GroupCalls(), Group); }

TProcessorCount CountProcessors() {
  TWindowsProcessorFacts Facts;
  Facts.SixtyFourBit = sizeof(void*) == 8;
  DWORD_PTR Process = 0, System = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System))
    Facts.AffinityCount = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(Process)));
  if (Facts.SixtyFourBit) {
    ReadProcessorGroups(GroupCalls(), Facts);
    Facts.CpuSetsPerGroup = DefaultCpuSetsPerGroup(Facts.ActivePerGroup.size());
    Facts.ThreadsSpanGroups = ThreadsSpanGroups();
  }
  return CountProcessors(Facts);
}
