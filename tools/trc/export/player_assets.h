// The web player that trc export --format html inlines into its pages,
// built into trc from the npm package the build fetched (web/).
#ifndef TRC_PLAYER_ASSETS_H
#define TRC_PLAYER_ASSETS_H

namespace trc {

extern const char kPlayerName[];     // package name and version
extern const char kPlayerScript[];   // its JavaScript bundle
extern const char kPlayerStyle[];    // its CSS

}  // namespace trc

#endif  // TRC_PLAYER_ASSETS_H
