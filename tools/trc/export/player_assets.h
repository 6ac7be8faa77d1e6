// The web player that trc export --format html inlines into its pages,
// built into trc from the npm package the build fetched, and the page's own
// script and style (web/page.js, web/page.css).
#ifndef TRC_PLAYER_ASSETS_H
#define TRC_PLAYER_ASSETS_H

namespace trc {

extern const char kPlayerName[];     // package name and version
extern const char kPlayerScript[];   // its JavaScript bundle
extern const char kPlayerStyle[];    // its CSS
extern const char kPageScript[];     // the page's script: tables, search
extern const char kPageStyle[];      // the page's CSS

}  // namespace trc

#endif  // TRC_PLAYER_ASSETS_H
