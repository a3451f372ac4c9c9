// Facts about the machine and the user: machine identity, battery, language, user folders.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// A 32-bit value that stays the same on this machine: the machine id (/etc/machine-id, else
// /var/lib/dbus/machine-id) folded by XOR of its four 32-bit words. False when neither can
// be read.
bool MachineSerial(uint32_t* serial);

// Battery charge in percent (0-100; the mean when there are several), 255 when the machine
// has no battery, -1 when a battery is present but its charge cannot be read.
int BatteryPercent();

// The user's language as a Windows language identifier (primary language in the low 10 bits,
// sublanguage above), taken from the first set of LC_ALL, LC_MESSAGES and LANG. "C", "POSIX" and
// no setting count as English (United States), 0x0409; a language without an identifier gives 0.
uint16_t UiLanguageId();
// The same for one locale name such as "de_CH.UTF-8" or "sr_RS@latin".
uint16_t LanguageIdFromLocale(const char* name);

// The user's folders, in Windows-1252 (cp1252.h); the home is $HOME, else the password database.
// The documents folder of the XDG user folders (user-dirs.dirs), else HOME/Documents when that is
// a folder, else HOME. No trailing '/'; empty without a home.
std::string DocumentsFolder();
// $XDG_DATA_HOME when it is an absolute path, else HOME/.local/share. No trailing '/'; empty
// without a home. Not created.
std::string LocalDataFolder();

// Test seams: other places for the power-supply folder and the machine-id file; null restores
// the system's.
void SetPowerSupplyRoot(const char* path);
void SetMachineIdPath(const char* path);

}  // namespace plat
