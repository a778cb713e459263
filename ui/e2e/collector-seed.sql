-- A collector's database for looking at the pages at full size: 27,500 Magic
-- cards in about 110,000 printings over 300 sets with prices, 20,000
-- collection entries, 12 weekly price snapshots of the owned printings, a
-- wishlist, sealed products, five decks (one a 100-card Commander deck with a
-- maybeboard) and 42 logged games. Every row is generated here, so the file
-- stays small; pictures are left out (the pages show their text placeholder).
--   TALLOWMERE_DATA_DIR=/tmp/x build/src/shell/tallowmere invoke get_active_game
--   sqlite3 /tmp/x/tallowmere.db < ui/e2e/collector-seed.sql
BEGIN;

CREATE TEMP TABLE words (kind TEXT, k INTEGER, w TEXT);
INSERT INTO words SELECT 'adj', key, value FROM json_each('["Ashen","Blazing","Cinder","Drowned","Ember","Feral","Gilded","Hollow","Iron","Jade","Kindled","Lunar","Molten","Nether","Onyx","Pale","Quiet","Radiant","Silent","Thorned","Umbral","Vast","Withered","Young","Zealous","Amber","Brass","Coral","Dusk","Elder","Frost","Grim","Hallowed","Ivory","Jagged","Keen","Lost","Mire","Noble","Oak"]');
INSERT INTO words SELECT 'noun', key, value FROM json_each('["Drake","Warden","Oracle","Revenant","Sentinel","Harbinger","Colossus","Familiar","Tyrant","Acolyte","Behemoth","Channeler","Duelist","Envoy","Fury","Golem","Herald","Invoker","Juggernaut","Knight","Lancer","Marauder","Nomad","Outrider","Phantom","Quartermaster","Ranger","Seer","Trickster","Usurper","Vanguard","Wraith","Wyrm","Zealot","Bolt","Rite","Ward","Tithe","Command","Charm","Edict","Growth","Insight","Pact","Surge","Tempest","Verdict","Wish","Cairn","Spire"]');
INSERT INTO words SELECT 'place', key, value FROM json_each('["","of Varn","of the Deep","of Kelden","of Ashfall","of the Vale","of Mirrowmere","of Ostrak","of the Spire","of Duskholm","of Emberfall","of the Wilds","of Thornwick","of Grayhaven","of the Tide"]');
INSERT INTO words SELECT 'type', key, value FROM json_each('["Creature — Drake","Instant","Sorcery","Artifact","Enchantment","Creature — Human Knight","Land","Legendary Creature — Elf Druid","Artifact Creature — Golem","Planeswalker — Varn","Creature — Spirit","Enchantment — Aura","Instant","Creature — Goblin Warrior","Sorcery","Creature — Merfolk Wizard"]');
INSERT INTO words SELECT 'color', key, value FROM json_each('["W","U","B","R","G"]');
INSERT INTO words SELECT 'rarity', key, value FROM json_each('["common","common","common","uncommon","uncommon","rare","mythic"]');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO sets (code, name, set_type, released_at, card_count, game)
SELECT printf('s%03d', i), printf('%s %s', (SELECT w FROM words WHERE kind = 'adj' AND words.k = n.i % 40),
                                   (SELECT w FROM words WHERE kind = 'noun' AND words.k = (n.i * 7) % 50) || ' Saga'),
       CASE i % 4 WHEN 0 THEN 'core' WHEN 1 THEN 'expansion' WHEN 2 THEN 'masters' ELSE 'commander' END,
       date('1994-01-01', printf('+%d days', i * 40)), 0, 'mtg'
FROM n;

-- Card i: a name from the word lists (40 × 50 × 15 names, so 27,500 of them are distinct), a type and a
-- colour from its number.
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 27499)
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities, game)
SELECT printf('c0000000-0000-4000-a000-%012d', i),
       trim((SELECT w FROM words WHERE kind = 'adj' AND words.k = n.i % 40) || ' ' ||
            (SELECT w FROM words WHERE kind = 'noun' AND words.k = (n.i / 40) % 50) || ' ' ||
            (SELECT w FROM words WHERE kind = 'place' AND words.k = (n.i / 2000) % 15)),
       CASE WHEN t.w = 'Land' THEN NULL ELSE printf('{%d}{%s}', i % 5, c.w) END,
       CASE WHEN t.w = 'Land' THEN 0 ELSE i % 5 + 1 END,
       t.w,
       CASE WHEN t.w = 'Land' THEN printf('{T}: Add {%s}.', c.w)
            ELSE printf('When this enters, draw a card. Costs {%s} more for each opponent.', c.w) END,
       CASE WHEN t.w = 'Land' THEN '[]' ELSE printf('["%s"]', c.w) END,
       printf('["%s"]', c.w), '[]',
       '{"standard":"not_legal","modern":"legal","legacy":"legal","vintage":"legal","commander":"legal","pauper":"legal"}',
       'mtg'
FROM n
JOIN words t ON t.kind = 'type' AND t.k = n.i % 16
JOIN words c ON c.kind = 'color' AND c.k = (n.i / 3) % 5;

-- Card i has 1 + (i mod 7) printings, about 110,000 in all, in sets spread over the list.
WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 6)
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, finishes, game)
SELECT printf('p%07d-%d-0000-4000-a000-000000000000', ci, k.j), c.oracle_id, c.name, s.code, s.name,
       printf('%d', (ci * 13 + k.j * 7) % 350 + 1),
       (SELECT w FROM words WHERE kind = 'rarity' AND words.k = (ci + k.j) % 7),
       s.released_at, '["nonfoil","foil"]', 'mtg'
FROM (SELECT oracle_id, name, CAST(substr(oracle_id, 25) AS INTEGER) AS ci FROM cards WHERE oracle_id LIKE 'c0000000-%') c
JOIN k ON k.j <= c.ci % 7
JOIN sets s ON s.code = printf('s%03d', (c.ci * 3 + k.j * 41) % 300 + 1);

-- Prices: most printings a few cents to a few dollars, one in 97 a chase card; foil prices for two in three.
INSERT INTO prices (scryfall_id, usd, usd_foil, eur, tix, captured_at)
SELECT scryfall_id, u, CASE WHEN h % 3 = 0 THEN NULL ELSE round(u * 2.4 + 0.5, 2) END, round(u * 0.92, 2), round(u * 0.1, 2),
       '2026-12-14T06:00:00+00:00'
FROM (SELECT scryfall_id, (abs(hash) % 1000) AS h,
             CASE WHEN abs(hash) % 97 = 0 THEN round(40 + abs(hash) % 900, 2)
                  ELSE round(0.05 + (abs(hash) % 600) / 100.0, 2) END AS u
      FROM (SELECT scryfall_id, (rowid * 2654435761) % 1000003 AS hash FROM card_printings WHERE scryfall_id LIKE 'p%'))
WHERE h % 11 <> 0;

-- 20,000 collection entries over about 14,000 printings: repeated printings in other conditions and finishes.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000),
     pr AS (SELECT scryfall_id, ROW_NUMBER() OVER (ORDER BY rowid) - 1 AS r FROM card_printings WHERE scryfall_id LIKE 'p%')
INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, location, added_at, for_trade)
SELECT pr.scryfall_id, 1 + (i * 7) % 4,
       CASE i % 9 WHEN 1 THEN 'LP' WHEN 2 THEN 'MP' WHEN 3 THEN 'LP' WHEN 4 THEN 'HP' WHEN 5 THEN 'DMG' ELSE 'NM' END,
       (i % 6 = 0), 'en',
       CASE WHEN i % 10 < 7 THEN round(0.1 + (i * 37 % 500) / 100.0, 2) END,
       CASE i % 4 WHEN 0 THEN 'Binder A' WHEN 1 THEN 'Box 3' WHEN 2 THEN 'Deck box' ELSE NULL END,
       strftime('%Y-%m-%dT%H:%M:%SZ', '2025-01-01', printf('+%d minutes', i * 31)),
       (i % 20 = 0)
FROM n JOIN pr ON pr.r = (i * 7919) % 15000 * 7;

-- Twelve weekly snapshots of every owned printing's price, drifting up to today's.
WITH RECURSIVE w(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM w WHERE k < 12)
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source)
SELECT p.scryfall_id, round(p.usd * (0.7 + k * 0.025 + ((p.rowid + k) % 5) * 0.01), 2),
       CASE WHEN p.usd_foil IS NOT NULL THEN round(p.usd_foil * (0.75 + k * 0.02), 2) END,
       round(p.eur * (0.7 + k * 0.025), 2), p.tix,
       strftime('%Y-%m-%dT06:00:00+00:00', '2026-12-14', printf('-%d days', (12 - k) * 7)), 'tcgcsv'
FROM (SELECT DISTINCT scryfall_id FROM collection_items) o
JOIN prices p ON p.scryfall_id = o.scryfall_id
CROSS JOIN w;

INSERT INTO default_printing (oracle_id, scryfall_id)
SELECT oracle_id, scryfall_id FROM (
  SELECT oracle_id, scryfall_id,
         ROW_NUMBER() OVER (PARTITION BY oracle_id ORDER BY released_at DESC, scryfall_id DESC) AS rn
  FROM card_printings WHERE scryfall_id LIKE 'p%')
WHERE rn = 1;

INSERT OR REPLACE INTO oracle_price_fallback (oracle_id, usd, usd_foil, eur)
SELECT o.oracle_id, MIN(p.usd), MIN(p.usd_foil), MIN(p.eur)
FROM card_printings o JOIN prices p ON p.scryfall_id = o.scryfall_id
WHERE p.usd IS NOT NULL OR p.eur IS NOT NULL
GROUP BY o.oracle_id;

UPDATE sets SET card_count = (SELECT COUNT(*) FROM card_printings p WHERE p.set_code = sets.code) WHERE code LIKE 's%';

-- The wishlist: 40 wants, every fifth one foil, targets on half of them (some already reached).
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)
INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, added_at, target_price)
SELECT p.scryfall_id, 1 + i % 3, (i % 5 = 0), i % 3, strftime('%Y-%m-%dT%H:%M:%SZ', '2026-11-01', printf('+%d hours', i * 5)),
       CASE WHEN i % 2 = 0 THEN round(COALESCE(CASE WHEN i % 5 = 0 THEN pr.usd_foil END, pr.usd, 1) * (CASE WHEN i % 4 = 0 THEN 1.2 ELSE 0.8 END), 2) END
FROM n
JOIN card_printings p ON p.rowid = (SELECT MIN(rowid) FROM card_printings) + i * 2711
LEFT JOIN prices pr ON pr.scryfall_id = p.scryfall_id;

INSERT INTO sealed_items (game, product_id, name, set_name, quantity, purchase_price, acquired_at, created_at) VALUES
  ('mtg', NULL, 'Ashen Drake Saga Play Booster Box', 'Ashen Drake Saga', 2, 119.99, '2026-03-01', '2026-03-01T10:00:00Z'),
  ('mtg', NULL, 'Ember Oracle Saga Collector Booster', 'Ember Oracle Saga', 6, 24.5, '2026-05-12', '2026-05-12T10:00:00Z'),
  ('mtg', NULL, 'Commander Deck: Duskholm Dread', 'Dusk Harbinger Saga', 1, 44.0, '2026-08-20', '2026-08-20T10:00:00Z');

-- Five decks. Deck 1 is a Commander deck: 1 commander, 99 in the main deck, 6 in the maybeboard, 3 tokens.
INSERT INTO decks (id, name, format, description, color_identity, game, created_at, updated_at) VALUES
  (9001, 'Elvish Stampede', 'commander', 'Go wide with elves, then overrun.', '["G"]', 'mtg', '2026-06-01T10:00:00Z', '2026-12-15T18:00:00Z'),
  (9002, 'Mono-Red Burn', 'modern', NULL, '["R"]', 'mtg', '2026-07-01T10:00:00Z', '2026-12-10T18:00:00Z'),
  (9003, 'Azorius Control', 'pioneer', 'Counter everything.', '["U","W"]', 'mtg', '2026-08-01T10:00:00Z', '2026-12-01T18:00:00Z'),
  (9004, 'Pauper Faeries', 'pauper', NULL, '["U","B"]', 'mtg', '2026-09-01T10:00:00Z', '2026-11-20T18:00:00Z'),
  (9005, 'Kitchen Table Golems', 'casual', NULL, '[]', 'mtg', '2026-10-01T10:00:00Z', '2026-11-01T18:00:00Z');
INSERT INTO deck_categories (deck_id, name, sort_order)
SELECT d.id, c.value, c.key FROM decks d, json_each('["mainboard","sideboard","maybeboard"]') c WHERE d.id BETWEEN 9001 AND 9005;

-- The Commander deck: a green legendary creature in the command zone, 63 spells and 36 lands, all
-- singletons drawn from the green cards, and six more cards in the maybeboard.
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT 9001, d.scryfall_id, 'commander', 1 FROM cards c JOIN default_printing d ON d.oracle_id = c.oracle_id
WHERE c.type_line LIKE 'Legendary Creature%' AND c.colors = '["G"]' ORDER BY c.oracle_id LIMIT 1;
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT 9001, scryfall_id, 'mainboard', 1 FROM (
  SELECT d.scryfall_id FROM cards c JOIN default_printing d ON d.oracle_id = c.oracle_id
  WHERE c.color_identity = '["G"]' AND c.type_line NOT LIKE 'Land%' AND c.type_line NOT LIKE 'Legendary%'
  ORDER BY c.oracle_id LIMIT 63);
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT 9001, scryfall_id, 'mainboard', 1 FROM (
  SELECT d.scryfall_id FROM cards c JOIN default_printing d ON d.oracle_id = c.oracle_id
  WHERE c.color_identity = '["G"]' AND c.type_line = 'Land' ORDER BY c.oracle_id LIMIT 36);
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT 9001, scryfall_id, 'maybeboard', 1 FROM (
  SELECT d.scryfall_id FROM cards c JOIN default_printing d ON d.oracle_id = c.oracle_id
  WHERE c.color_identity = '["G"]' AND c.type_line LIKE 'Creature%' ORDER BY c.oracle_id DESC LIMIT 6);
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT 9001, scryfall_id, 'token', 3 FROM (
  SELECT d.scryfall_id FROM cards c JOIN default_printing d ON d.oracle_id = c.oracle_id
  WHERE c.color_identity = '["G"]' AND c.type_line LIKE 'Creature%' ORDER BY c.oracle_id DESC LIMIT 1 OFFSET 7);

-- Four 60-card decks of 15 playsets (lands included), each in its own colour, with a 15-card sideboard.
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT deck_id, scryfall_id, 'mainboard', 4 FROM (
  SELECT x.deck_id, d.scryfall_id, ROW_NUMBER() OVER (PARTITION BY x.deck_id ORDER BY c.oracle_id) AS rn
  FROM (SELECT 9002 AS deck_id, '["R"]' AS ci UNION ALL SELECT 9003, '["U"]' UNION ALL SELECT 9004, '["B"]' UNION ALL SELECT 9005, '["W"]') x
  JOIN cards c ON c.color_identity = x.ci AND c.type_line NOT LIKE 'Legendary%'
  JOIN default_printing d ON d.oracle_id = c.oracle_id)
WHERE rn <= 15;
INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity)
SELECT deck_id, scryfall_id, 'sideboard', 3 FROM (
  SELECT x.deck_id, d.scryfall_id, ROW_NUMBER() OVER (PARTITION BY x.deck_id ORDER BY c.oracle_id DESC) AS rn
  FROM (SELECT 9002 AS deck_id, '["R"]' AS ci UNION ALL SELECT 9003, '["U"]' UNION ALL SELECT 9004, '["B"]' UNION ALL SELECT 9005, '["W"]') x
  JOIN cards c ON c.color_identity = x.ci AND c.type_line IN ('Instant', 'Sorcery')
  JOIN default_printing d ON d.oracle_id = c.oracle_id)
WHERE rn <= 5;

-- 42 logged games over the last months, most with the Commander deck.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 42)
INSERT INTO games (deck_id, result, opponents, pod_size, notes, played_at)
SELECT CASE WHEN i % 3 = 0 THEN 9002 WHEN i % 7 = 0 THEN 9003 ELSE 9001 END,
       CASE WHEN i % 5 IN (0, 3) THEN 'win' WHEN i % 11 = 0 THEN 'draw' ELSE 'loss' END,
       CASE WHEN i % 3 = 0 THEN 'Sam' ELSE 'Sam, Priya, Theo' END,
       CASE WHEN i % 3 = 0 THEN 2 ELSE 4 END,
       CASE WHEN i % 4 = 0 THEN 'Drew lands all game.' END,
       strftime('%Y-%m-%dT%H:%M:%SZ', '2026-12-15T20:00:00', printf('-%d days', i * 3))
FROM n;

INSERT OR REPLACE INTO app_settings (key, value) VALUES
  ('auto_sync', 'false'), ('last_sync_at', '2026-12-14T06:00:00+00:00'), ('last_sync_at_mtg', '2026-12-14T06:00:00+00:00');
COMMIT;
