// The version reply, read from version.json in the data directory on every
// request, so that it can be edited while the service runs.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export const DEFAULT_VERSION_CONFIG = {
  windows: {
    latestVersion: '1.4.13',
    minVersion: '1.0.0',
    downloadUrl: '',
    releaseNotes: '',
    title: '',
    force: false,
  },
};

function configPath(ctx) {
  return path.join(ctx.dataDir, 'version.json');
}

export function readVersionConfig(ctx) {
  try {
    const parsed = JSON.parse(readFileSync(configPath(ctx), 'utf8'));
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
    ctx.log.error('version.json must hold a JSON object; using the built-in reply');
  } catch (err) {
    if (err.code !== 'ENOENT') ctx.log.error(`version.json unreadable (${err.message}); using the built-in reply`);
  }
  return DEFAULT_VERSION_CONFIG;
}

export function writeVersionConfig(ctx, config) {
  const file = configPath(ctx);
  const tmp = `${file}.tmp`;
  writeFileSync(tmp, `${JSON.stringify(config, null, 2)}\n`, { mode: 0o600 });
  renameSync(tmp, file);
}

// Dotted numeric versions; missing parts count as 0, non-numeric parts as 0.
export function compareVersions(a, b) {
  const pa = String(a).split('.').map((p) => Number.parseInt(p, 10) || 0);
  const pb = String(b).split('.').map((p) => Number.parseInt(p, 10) || 0);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

export function versionReply(ctx, platform, version) {
  const config = readVersionConfig(ctx);
  const pick = (key) => (Object.hasOwn(config, key) && config[key] && typeof config[key] === 'object' ? config[key] : null);
  const entry = pick(platform) ?? pick('*') ?? {};
  const latest = typeof entry.latestVersion === 'string' ? entry.latestVersion : version;
  const hasUpdate = compareVersions(version, latest) < 0;
  const belowMinimum = typeof entry.minVersion === 'string' && compareVersions(version, entry.minVersion) < 0;
  return {
    platform,
    currentVersion: version,
    hasUpdate,
    force: hasUpdate && (entry.force === true || belowMinimum),
    latestVersion: latest,
    minVersion: entry.minVersion ?? null,
    downloadUrl: hasUpdate ? entry.downloadUrl ?? '' : '',
    releaseNotes: hasUpdate ? entry.releaseNotes ?? '' : '',
    title: entry.title ?? '',
  };
}
