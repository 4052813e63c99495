CREATE TABLE fixture_ordinary (id integer);
