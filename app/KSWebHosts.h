#pragma once
// The maker's web hosts the app's pages live on (help, about, FAQ, forum, shop). One header so
// the settings, square and firmware screens build their addresses from the same names.
namespace KSWebHosts {

// The maker's web site: instructions, licence, privacy, the forum outside China, the China shop.
inline constexpr const char* kWebSiteHost = "www.dashcam-cloud.example";
// The maker's forum in China.
inline constexpr const char* kForumHost = "bbs.dashcam-cloud.example";
// The China web host (FAQ lists in China, the fixed FAQ pages over https).
inline constexpr const char* kChinaWebHost = "faq-cn.dashcam-cloud.example";
// The international web host (FAQ lists outside China).
inline constexpr const char* kInternationalWebHost = "faq.dashcam-cloud.example";

}  // namespace KSWebHosts
