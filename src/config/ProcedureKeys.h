#pragma once

// The server procedures the terminal calls: each is a line of URLCFG.TXT resolved to a
// URL by TTextList::GetURL (TERMINAL_UPD_URL is read as a plain value).
namespace ProcKey {

inline constexpr const char KPXGETTIME[] = "KPXGETTIME";
inline constexpr const char KPXLOGIN[] = "KPXLOGIN";
inline constexpr const char KPXLOGOUT[] = "KPXLOGOUT";
inline constexpr const char KPXTERMPARAMS[] = "KPXTERMPARAMS";
inline constexpr const char KPXSTRDATA[] = "KPXSTRDATA";
inline constexpr const char KPXINTTELCODES[] = "KPXINTTELCODES";
inline constexpr const char KPXLEAGUEURL[] = "KPXLEAGUEURL";
inline constexpr const char KPXLLURL[] = "KPXLLURL";
inline constexpr const char KPXSPURL[] = "KPXSPURL";
inline constexpr const char KPXSPEVENTURL[] = "KPXSPEVENTURL";
inline constexpr const char KPXSPALLURL[] = "KPXSPALLURL";
inline constexpr const char KPXCSURL[] = "KPXCSURL";
inline constexpr const char KPXHFURL[] = "KPXHFURL";
inline constexpr const char KPXPLACE[] = "KPXPLACE";
inline constexpr const char KPXUBPLACE[] = "KPXUBPLACE";
inline constexpr const char KPXGETCGBPARAMS[] = "KPXGETCGBPARAMS";
inline constexpr const char KPXGENCGB[] = "KPXGENCGB";
inline constexpr const char KPXCGBDETAILS[] = "KPXCGBDETAILS";
inline constexpr const char KPXGETWIN[] = "KPXGETWIN";
inline constexpr const char KPXINSPAY[] = "KPXINSPAY";
inline constexpr const char KPXOPENAC[] = "KPXOPENAC";
inline constexpr const char KPXAYOUTPARAMS[] = "KPXAYOUTPARAMS";
inline constexpr const char KPXREQUESTPAYOUT[] = "KPXREQUESTPAYOUT";
inline constexpr const char KPXEFFECTPAYOUT[] = "KPXEFFECTPAYOUT";
inline constexpr const char SMSRECEIPT[] = "SMSRECEIPT";
inline constexpr const char KPXGETREPORT[] = "KPXGETREPORT";
inline constexpr const char TERMINAL_UPD_URL[] = "TERMINAL_UPD_URL";

// Every key that GetURL resolves, in one list (the server writes a URLCFG.TXT from it).
inline constexpr const char *const All[] = {
    KPXGETTIME,   KPXLOGIN,     KPXLOGOUT,  KPXTERMPARAMS,   KPXSTRDATA,       KPXINTTELCODES,
    KPXLEAGUEURL, KPXLLURL,     KPXSPURL,   KPXSPEVENTURL,   KPXSPALLURL,      KPXCSURL,
    KPXHFURL,     KPXPLACE,     KPXUBPLACE, KPXGETCGBPARAMS, KPXGENCGB,        KPXCGBDETAILS,
    KPXGETWIN,    KPXINSPAY,    KPXOPENAC,  KPXAYOUTPARAMS,  KPXREQUESTPAYOUT, KPXEFFECTPAYOUT,
    SMSRECEIPT,   KPXGETREPORT,
};

} // namespace ProcKey
