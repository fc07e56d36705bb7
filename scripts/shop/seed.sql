-- A small German web shop: customers, articles, orders and their lines.
-- The rows are generated from the sequence engine, so the same seed always
-- gives the same data: names and places with umlauts, prices, dates.
SET NAMES utf8mb4;
CREATE DATABASE shop CHARACTER SET utf8mb4 COLLATE utf8mb4_german2_ci;
USE shop;

CREATE TABLE kunden (
    kundennr INT PRIMARY KEY,
    anrede VARCHAR(10) NOT NULL,
    vorname VARCHAR(40) NOT NULL,
    nachname VARCHAR(40) NOT NULL,
    strasse VARCHAR(60) NOT NULL,
    plz CHAR(5) NOT NULL,
    ort VARCHAR(40) NOT NULL,
    email VARCHAR(80) NOT NULL,
    angelegt DATE NOT NULL,
    bemerkung VARCHAR(200) NULL
);

CREATE TABLE artikel (
    artikelnr INT PRIMARY KEY,
    bezeichnung VARCHAR(80) NOT NULL,
    kategorie VARCHAR(30) NOT NULL,
    preis DECIMAL(10, 2) NOT NULL,
    bestand INT NOT NULL,
    gewicht_kg DECIMAL(8, 3) NULL
);

CREATE TABLE bestellungen (
    bestellnr INT PRIMARY KEY,
    kundennr INT NOT NULL,
    datum DATETIME NOT NULL,
    status VARCHAR(20) NOT NULL,
    FOREIGN KEY (kundennr) REFERENCES kunden (kundennr)
);

CREATE TABLE positionen (
    bestellnr INT NOT NULL,
    pos INT NOT NULL,
    artikelnr INT NOT NULL,
    menge INT NOT NULL,
    einzelpreis DECIMAL(10, 2) NOT NULL,
    PRIMARY KEY (bestellnr, pos),
    FOREIGN KEY (bestellnr) REFERENCES bestellungen (bestellnr),
    FOREIGN KEY (artikelnr) REFERENCES artikel (artikelnr)
);

INSERT INTO kunden
SELECT seq,
       ELT(1 + seq % 2, 'Herr', 'Frau'),
       ELT(1 + seq % 12, 'Jürgen', 'Käthe', 'Björn', 'Grete', 'Ölaf', 'Ümit', 'Sören', 'Jörg',
           'Hans', 'Anneliese', 'Günther', 'Märta'),
       ELT(1 + seq % 15, 'Müller', 'Schäfer', 'Bäcker', 'Groß', 'Weiß', 'Köhler', 'Mößner',
           'Jäger', 'Schröder', 'Krüger', 'Hoffmann', 'Fuchs', 'Böhm', 'Schmitz', 'Löffler'),
       CONCAT(ELT(1 + seq % 8, 'Hauptstraße', 'Bahnhofstraße', 'Am Mühlbach', 'Königsallee',
                  'Lindenweg', 'Schloßplatz', 'Gartenstraße', 'Fährstraße'), ' ', 1 + seq % 97),
       LPAD(1000 + (seq * 7919) % 98000, 5, '0'),
       ELT(1 + seq % 10, 'München', 'Köln', 'Düsseldorf', 'Nürnberg', 'Lübeck', 'Göttingen',
           'Würzburg', 'Saarbrücken', 'Osnabrück', 'Fürth'),
       CONCAT('kunde', seq, '@example.org'),
       DATE '2015-01-01' + INTERVAL (seq * 3) % 3000 DAY,
       CASE WHEN seq % 50 = 0 THEN 'Lieferung bitte "nur" vormittags, Tor #2'
            WHEN seq % 77 = 0 THEN 'Zahlt per Überweisung; Rabatt 5 %'
            ELSE NULL END
FROM seq_1_to_1500;

INSERT INTO artikel
SELECT seq,
       CONCAT(ELT(1 + seq % 10, 'Kaffeebohnen', 'Teekanne', 'Brötchenkorb', 'Käsemesser',
                  'Müslischale', 'Gewürzmühle', 'Kühltasche', 'Frühstücksbrett', 'Salzstreuer',
                  'Spätzlepresse'),
              ' Nr. ', seq),
       ELT(1 + seq % 5, 'Küche', 'Getränke', 'Geschenke', 'Haushalt', 'Außenbereich'),
       ROUND(0.99 + (seq * 37) % 25000 / 100, 2),
       (seq * 13) % 400,
       CASE WHEN seq % 9 = 0 THEN NULL ELSE ROUND(0.05 + (seq * 11) % 5000 / 1000, 3) END
FROM seq_1_to_300;

INSERT INTO bestellungen
SELECT seq,
       1 + (seq * 31) % 1500,
       TIMESTAMP '2020-01-01 08:00:00' + INTERVAL (seq * 7331) % 1800 DAY
           + INTERVAL (seq * 97) % 600 MINUTE,
       ELT(1 + seq % 4, 'offen', 'bezahlt', 'versandt', 'storniert')
FROM seq_1_to_2500;

INSERT INTO positionen
SELECT b.seq, p.seq, 1 + (b.seq * 17 + p.seq * 101) % 300, 1 + (b.seq + p.seq) % 5,
       a.preis
FROM seq_1_to_2500 b
JOIN seq_1_to_3 p ON p.seq <= 1 + b.seq % 3
JOIN artikel a ON a.artikelnr = 1 + (b.seq * 17 + p.seq * 101) % 300;

-- A sequence, so a test can show that the gateway runs read-only.
CREATE SEQUENCE rechnungsnummer START WITH 1000;
