/*
    The fixed tables of the master-data store: JSON Schema documents, entity definitions and the
    references between definitions. Only the first statement is guarded by IF NOT EXISTS.
*/

CREATE TABLE IF NOT EXISTS "schema" (
    schema_id uuid NOT NULL,
    definition_id varchar(500) NOT NULL,
    definition_version varchar(5) NOT NULL,
    definition jsonb NOT NULL,
    is_active boolean NOT NULL,
    created_at timestamptz(6) NOT NULL DEFAULT now(),
    updated_at timestamptz(6) NULL,
    CONSTRAINT pk_schema PRIMARY KEY (schema_id)
);

/* Entity definitions: each is bound to one schema; names and slugs are unique. */
CREATE TABLE entity_definition (
    entity_definition_id uuid NOT NULL,
    name VARCHAR(100) NOT NULL UNIQUE,
    slug VARCHAR(100) NOT NULL UNIQUE,
    keys jsonb NULL,
    filters jsonb NULL,
    is_active BOOLEAN NOT NULL,
    schema_id uuid NOT NULL,
    created_at TIMESTAMPTZ(6) NOT NULL,
    updated_at TIMESTAMPTZ(6) NULL,
    CONSTRAINT pk_entity_definition PRIMARY KEY (entity_definition_id),
    CONSTRAINT fk_entity_definition_schema FOREIGN KEY (schema_id) REFERENCES "schema"(schema_id)
);

/* A parent definition refers to a child definition at a JSON path of the parent's payloads. */
CREATE TABLE entity_definition_reference (
    parent_entity_definition_id uuid NOT NULL,
    child_entity_definition_id uuid NOT NULL,
    property_path VARCHAR(500) NOT NULL,
    created_at TIMESTAMPTZ(6) NOT NULL,
    updated_at TIMESTAMPTZ(6) NULL,
    CONSTRAINT pk_entity_definition_references
        PRIMARY KEY (parent_entity_definition_id, child_entity_definition_id, property_path),
    CONSTRAINT fk_entity_definition_references_entity_definition_parent
        FOREIGN KEY (parent_entity_definition_id) REFERENCES entity_definition(entity_definition_id),
    CONSTRAINT fk_entity_definition_references_entity_definition_chld
        FOREIGN KEY (child_entity_definition_id) REFERENCES entity_definition(entity_definition_id)
);
