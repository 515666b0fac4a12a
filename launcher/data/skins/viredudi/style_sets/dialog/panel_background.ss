name
	PANEL_BACKGROUND
image_filename
	
image_path
	$HERE
