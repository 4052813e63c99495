CREATE TABLE fixture_historic (id integer);
