#pragma once

// Names of the files and folders under the program folder. One constant per
// name, so that every module writes the same case and separator.
namespace qor::paths {

inline constexpr char ProjectDir[] = "Project";
inline constexpr char ProjectServer[] = "Project/Server";
inline constexpr char ProjectClient[] = "Project/Client";
inline constexpr char FireServerInfo[] = "Project/FireServerInfo.cfg";
inline constexpr char LanguageDir[] = "Language";
inline constexpr char LangSet[] = "LangSet.ini";
inline constexpr char UserInfo[] = "Userinfo.ini";
inline constexpr char PrintIni[] = "Print.ini";
inline constexpr char DataDir[] = "Data";
inline constexpr char Database[] = "QorFireSystem.db";
// Beside the database file: system-log rows not yet in the database, and
// rows the database refused for good.
inline constexpr char SyslogJournalSuffix[] = ".syslog-journal";
inline constexpr char SyslogSetAsideSuffix[] = ".syslog-set-aside";
inline constexpr char ProjectFile[] = "config.xml";

} // namespace qor::paths
