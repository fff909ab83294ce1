// The Windows Installer package's custom actions (morvane.wxs): where an
// installed Morvane is, by Windows Installer's own registration, and whether
// a folder can take the package's files. A DLL of its own, linked statically,
// that Windows Installer loads from the package's Binary table.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

namespace {

// A string that Windows Installer copies out, however long: empty when it
// has none (an unknown property, product or attribute).
template <typename Get>
std::wstring Fetch(Get get) {
  DWORD size = 0;
  wchar_t none[1] = L"";
  if (get(none, &size) != ERROR_MORE_DATA) return L"";
  std::wstring value(size + 1, L'\0');
  size += 1;
  if (get(value.data(), &size) != ERROR_SUCCESS) return L"";
  value.resize(size);
  return value;
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  return Fetch([&](wchar_t* buffer, DWORD* size) { return MsiGetPropertyW(install, name, buffer, size); });
}

std::wstring TargetPath(MSIHANDLE install, const wchar_t* folder) {
  return Fetch([&](wchar_t* buffer, DWORD* size) { return MsiGetTargetPathW(install, folder, buffer, size); });
}

std::wstring ProductInfo(const std::wstring& product, const wchar_t* attribute) {
  return Fetch(
      [&](wchar_t* buffer, DWORD* size) { return MsiGetProductInfoW(product.c_str(), attribute, buffer, size); });
}

// The registered key path of a component of a product; empty when it has none.
std::wstring ComponentPath(const std::wstring& product, const std::wstring& component) {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  INSTALLSTATE state = MsiGetComponentPathW(product.c_str(), component.c_str(), path.data(), &size);
  // Absent: registered, its key path missing (a file the user deleted).
  if (state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_ABSENT) return L"";
  path.resize(size);
  return path;
}

std::vector<std::wstring> Split(const std::wstring& list) {
  std::vector<std::wstring> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A full path: a drive's (C:\...) or a share's (\\server\share\...); neither
// a relative one (Tools\Morvane) nor one relative to a drive's current folder
// (C:Tools) nor to the current drive's root (\Tools).
bool IsFullPath(const std::wstring& path) {
  bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
               path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  bool share = path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
               path.find(L'\\', 2) != std::wstring::npos;
  return drive || share;
}

std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  std::wstring x = WithBackslash(a), y = WithBackslash(b);
  return !x.empty() && CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                            static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// The long names of the package's files (the File table's "SHORT|Long").
std::vector<std::wstring> FileNames(MSIHANDLE install) {
  std::vector<std::wstring> names;
  MSIHANDLE database = MsiGetActiveDatabase(install);
  MSIHANDLE view = 0;
  if (database && MsiDatabaseOpenViewW(database, L"SELECT `FileName` FROM `File`", &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE record = 0;
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      std::wstring name =
          Fetch([&](wchar_t* buffer, DWORD* size) { return MsiRecordGetStringW(record, 1, buffer, size); });
      size_t bar = name.find(L'|');
      names.push_back(bar == std::wstring::npos ? name : name.substr(bar + 1));
      MsiCloseHandle(record);
    }
  }
  if (view) MsiCloseHandle(view);
  if (database) MsiCloseHandle(database);
  return names;
}

// A line in the installation's log (msiexec /l*v).
void Log(MSIHANDLE install, const std::wstring& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

}  // namespace

// Before CostFinalize: an installed Morvane's folder, from what Windows
// Installer registered for it, becomes INSTALLDIR, whatever INSTALLDIR was
// given and whatever the user's registry says. This product's own when it is
// installed (a repair, a removal), else that of the older product an upgrade
// replaces (OLDERVERSIONFOUND): the InstallLocation of its registration
// (ARPINSTALLLOCATION, which this package sets), or, for the versions whose
// packages set none, the folder of their executable's component, whose key
// path was the file (MorvaneFormerComponents, the GUIDs of those). The
// folder found is MorvaneInstalledFolder, the files there the installed
// product's; one from a former component is MorvaneFormerFolder too.
extern "C" __declspec(dllexport) UINT WINAPI FindInstalledFolder(MSIHANDLE install) {
  // INSTALLDIR as given, before CostFinalize makes a relative one into a path.
  std::wstring given = Property(install, L"INSTALLDIR");
  MsiSetPropertyW(install, L"MorvaneGivenFolder", given.c_str());
  std::vector<std::wstring> products;
  if (!Property(install, L"Installed").empty()) products.push_back(Property(install, L"ProductCode"));
  for (const std::wstring& product : Split(Property(install, L"OLDERVERSIONFOUND"))) products.push_back(product);
  std::vector<std::wstring> components = Split(Property(install, L"MorvaneFormerComponents"));
  for (const std::wstring& product : products) {
    std::wstring folder = ProductInfo(product, L"InstallLocation");
    bool former = false;
    for (size_t i = 0; folder.empty() && i < components.size(); ++i) {
      std::wstring path = ComponentPath(product, components[i]);
      size_t slash = path.rfind(L'\\');
      // A file's path; a registry key path starts with its root's number (01:\...).
      if (IsFullPath(path) && slash != std::wstring::npos) {
        folder = path.substr(0, slash + 1);
        former = true;
      }
    }
    if (!IsFullPath(folder)) continue;
    folder = WithBackslash(folder);
    std::wstring found = L"Morvane: ";
    found += product;
    found += L" is installed in ";
    found += folder;
    Log(install, found);
    MsiSetPropertyW(install, L"INSTALLDIR", folder.c_str());
    MsiSetPropertyW(install, L"MorvaneInstalledFolder", folder.c_str());
    MsiSetPropertyW(install, L"MorvaneGivenFolder", L"");
    if (former) MsiSetPropertyW(install, L"MorvaneFormerFolder", folder.c_str());
    return ERROR_SUCCESS;
  }
  return ERROR_SUCCESS;
}

// After CostFinalize, before anything is written: MORVANE_REFUSAL is the
// reason the folder INSTALLDIR cannot take the package's files, or empty. It
// refuses a folder that is not a full path, one where a file's full path is
// longer than Windows takes (MAX_PATH with its terminating null), and one that
// holds a file or folder of a package file's name that the installed product
// did not put there (any, where none is installed there).
extern "C" __declspec(dllexport) UINT WINAPI CheckFolder(MSIHANDLE install) {
  std::wstring folder = TargetPath(install, L"INSTALLDIR");
  std::vector<std::wstring> names = FileNames(install);
  bool ours = SameFolder(folder, Property(install, L"MorvaneInstalledFolder"));
  // The folder as given, checked once: a later check (the user interface's,
  // after the folder was chosen again) checks the folder chosen.
  std::wstring given = Property(install, L"MorvaneGivenFolder");
  MsiSetPropertyW(install, L"MorvaneGivenFolder", L"");
  std::wstring refusal;
  for (const std::wstring& path : {given.empty() ? folder : given, folder}) {
    if (refusal.empty() && !IsFullPath(path)) {
      refusal = L"Morvane cannot be installed in \"" + path +
                L"\": that is not a full path to a folder (such as C:\\Tools\\Morvane).";
    }
  }
  for (size_t i = 0; refusal.empty() && i < names.size(); ++i) {
    std::wstring path = folder + names[i];
    if (path.size() > MAX_PATH - 1) {
      refusal = L"Morvane cannot be installed in \"" + folder + L"\": the path of " + names[i] + L" there would be " +
                std::to_wstring(path.size()) + L" characters long, and Windows takes at most " +
                std::to_wstring(MAX_PATH - 1) + L". Choose a shorter folder.";
    }
  }
  for (size_t i = 0; refusal.empty() && !ours && i < names.size(); ++i) {
    std::wstring path = folder + names[i];
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      refusal = L"Morvane cannot be installed in \"";
      refusal += folder;
      refusal += L"\": it already holds \"";
      refusal += path;
      refusal += L"\", which is no file of an installed Morvane. Move it away, or choose another folder.";
    }
  }
  if (!refusal.empty()) Log(install, L"Morvane: " + refusal);
  MsiSetPropertyW(install, L"MORVANE_REFUSAL", refusal.c_str());
  return ERROR_SUCCESS;
}

// Just before an upgrade removes a version whose package reads its folder from
// HKCU\Software\Morvane\InstallDir (MorvaneFormerFolder, found from its
// executable's component): that value is set to the folder where Windows
// Installer registered that executable, so that the old package's removal
// deletes its files there, and none in a folder the value was changed to.
extern "C" __declspec(dllexport) UINT WINAPI PointFormerRemovalAtItsFolder(MSIHANDLE install) {
  std::wstring folder = Property(install, L"MorvaneFormerFolder");
  if (folder.empty()) return ERROR_SUCCESS;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Morvane", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  LSTATUS status = RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                  static_cast<DWORD>(folder.size() + 1) * static_cast<DWORD>(sizeof(wchar_t)));
  RegCloseKey(key);
  Log(install, L"Morvane: the older version is removed from " + folder);
  return status == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
